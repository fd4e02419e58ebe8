// Ostra::SharedPtr<T> — the engine's reference-counted owning handle.
//
// Two words: the object and a separately allocated plain int use count shared by
// every handle of that object. Copies count up; the handle that drops the last use
// deletes the object through ITS OWN type T, so T's destructor must be virtual
// when the handle may hold a derived object (textures, callbacks, curves).
// Empty handles (default or built from null) carry no count.
//
// Single-threaded by design: the count is neither atomic nor locked, so handles
// to one object must not be copied or dropped on two threads at once.
// Dereferencing an empty handle is an assertion; test with get() first.
#pragma once

#include "Ostra/Utilities/Assert.h"

// GCC's use-after-free check cannot see that handles sharing one count each hold
// a use, and warns when two of them are copied or released in one function (a
// handle and its static_pointer_cast twin). Nothing is used after it is freed.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

namespace Ostra {

template <typename T>
class SharedPtr {
public:
    SharedPtr() : mResource(nullptr), mCount(nullptr) {}

    // Takes ownership of `resource`; a null pointer gives an empty handle.
    explicit SharedPtr(T* resource)
        : mResource(resource), mCount(resource ? new int(1) : nullptr) {}

    SharedPtr(SharedPtr const& other) : mResource(other.mResource), mCount(other.mCount)
    {
        if (mResource) {
            ++*mCount;
        }
    }

    // Assigning a handle of the same object (or empty to empty) changes nothing.
    // Ours is released before the other's is taken, so `other` must not be a
    // handle that only the released object keeps alive.
    SharedPtr& operator=(SharedPtr const& other)
    {
        if (mResource == other.mResource) {
            return *this;
        }
        _release();
        mResource = other.mResource;
        mCount = other.mCount;
        if (mResource) {
            ++*mCount;
        }
        return *this;
    }

    ~SharedPtr() { _release(); }

    T* operator->() const
    {
        OSTRA_ASSERT_AT(mResource != 0, "mResource != 0", "Ostra/include/Containers/SharedPtr");
        return mResource;
    }

    T& operator*() const
    {
        OSTRA_ASSERT_AT(mResource != 0, "mResource != 0", "Ostra/include/Containers/SharedPtr");
        return *mResource;
    }

    // The object, or null for an empty handle.
    T* get() const { return mResource; }

    // Number of handles sharing the object; 0 for an empty handle. For tests and diagnostics.
    int useCount() const { return mResource ? *mCount : 0; }

private:
    template <typename To, typename From>
    friend SharedPtr<To> static_pointer_cast(SharedPtr<From> const& from);

    // Shares an existing count; used by static_pointer_cast only.
    SharedPtr(T* resource, int* count) : mResource(resource), mCount(resource ? count : nullptr)
    {
        if (mResource) {
            ++*mCount;
        }
    }

    // Drops this handle's use; the last one deletes the object and the count.
    // The handle's own fields are left as they were.
    void _release()
    {
        if (mResource && --*mCount == 0) {
            delete mResource;
            delete mCount;
        }
    }

    T* mResource;
    int* mCount;
};

// A handle of another static type that shares the source's count (one more use).
// No run-time type check: the caller vouches that the object is a To.
template <typename To, typename From>
SharedPtr<To> static_pointer_cast(SharedPtr<From> const& from)
{
    return SharedPtr<To>(static_cast<To*>(from.get()), from.mCount);
}

}  // namespace Ostra

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
