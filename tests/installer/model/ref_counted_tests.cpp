/*
 * Checks that AddRef and Release return the new count and that reaching 0 runs the destructor,
 * which reports through a flag outside the object.
 */
#include <doctest.h>

#include "installer/model/ref_counted.h"

namespace {

struct Probe : CRefCounted {
    explicit Probe(bool* gone) : gone_(gone) {}
    ~Probe() override { *gone_ = true; }
    bool* gone_;
};

}  // namespace

TEST_CASE("a counted object starts at 0 and deletes itself when the last reference goes") {
    bool gone = false;
    Probe* probe = new Probe(&gone);
    CHECK(probe->AddRef() == 1);
    CHECK(probe->AddRef() == 2);
    CHECK(probe->Release() == 1);
    CHECK_FALSE(gone);
    CHECK(probe->Release() == 0);
    CHECK(gone);
}
