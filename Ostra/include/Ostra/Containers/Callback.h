// Ostra::Callback and Ostra::MemberCallback<T> — how the engine calls back into
// its users (file reads, loaders, animation events, ...).
//
// A callback is made once, wrapped in a SharedPtr<Callback> and handed over; the
// receiver keeps the handle for as long as it may call. invoke() takes a pointer
// to a record whose type the calling subsystem defines (for example
// FileManager::ReadFileCallbackParameters); the record lives only for the call.
#pragma once

#include "Ostra/Containers/SharedPtr.h"

namespace Ostra {

class Callback {
public:
    typedef void (*Function)(void*);

    explicit Callback(Function function = nullptr) : mFunction(function) {}
    virtual ~Callback() {}

    // Calls the function with `data`; does nothing without one.
    virtual void invoke(void* data)
    {
        if (mFunction) {
            mFunction(data);
        }
    }

protected:
    Function mFunction;
};

template <typename T>
class MemberCallback : public Callback {
public:
    typedef void (T::*Method)(void*);

    // `object` is not owned; it must outlive every invoke().
    MemberCallback(T* object, Method method) : Callback(nullptr), mObject(object), mMethod(method) {}
    ~MemberCallback() override {}

    // Calls object->method(data) (virtually, if the method is virtual); does
    // nothing when either is null.
    void invoke(void* data) override
    {
        if (mMethod && mObject) {
            (mObject->*mMethod)(data);
        }
    }

private:
    T* mObject;
    Method mMethod;
};

// The usual way to build a SharedPtr<Callback> for a member function.
template <typename T>
SharedPtr<Callback> makeCallback(T* object, void (T::*method)(void*))
{
    SharedPtr<MemberCallback<T>> cb(new MemberCallback<T>(object, method));
    return static_pointer_cast<Callback>(cb);
}

// The same for a free function.
inline SharedPtr<Callback> makeCallback(Callback::Function function)
{
    return SharedPtr<Callback>(new Callback(function));
}

}  // namespace Ostra
