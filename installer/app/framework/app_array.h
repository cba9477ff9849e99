#pragma once
// The window layer's growable array of values, indexed from 0.

#include <windows.h>

#include <vector>

template <typename T>
class CArray {
  public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return m_items.empty(); }
    // Appends a copy and returns its index.
    int Add(const T& item) {
        m_items.push_back(item);
        return GetSize() - 1;
    }
    // New elements are value-initialised.
    void SetSize(int size) { m_items.resize(size < 0 ? 0 : static_cast<size_t>(size)); }
    void RemoveAll() { m_items.clear(); }
    // Removes count elements from index on, clamped to the array.
    void RemoveAt(int index, int count = 1) {
        if (index < 0 || count <= 0 || index >= GetSize()) return;
        const int end = count > GetSize() - index ? GetSize() : index + count;
        m_items.erase(m_items.begin() + index, m_items.begin() + end);
    }
    // Indexing outside the array is a caller's fault; at() stops it.
    T& operator[](int index) { return m_items.at(static_cast<size_t>(index)); }
    const T& operator[](int index) const { return m_items.at(static_cast<size_t>(index)); }
    T& GetAt(int index) { return (*this)[index]; }
    const T& GetAt(int index) const { return (*this)[index]; }

  private:
    std::vector<T> m_items;
};
