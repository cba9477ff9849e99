#pragma once
// Counts the blocks and bytes that operator new hands out and that are not yet
// freed, across the whole test program (see alloc_counter.cpp).

#include <cstddef>

struct AllocationCount {
    long blocks;
    long long bytes;
};

AllocationCount LiveAllocations();
// Total bytes handed out since the start, freed or not.
long long AllocatedBytesSoFar();
// The most bytes live at once since the last call (or the start); the count
// starts again from the bytes live now.
long long TakePeakLiveBytes();
