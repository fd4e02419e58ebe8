// Ostra::Lifeline<T> — member callbacks that are safe to leave behind.
//
// The file, texture and curve managers keep a requester's callback until the
// answer comes, and with a deferred file source that can be after the
// requester was deleted. A MemberCallback would then call into freed memory.
// A Lifeline is a shared cell holding the owner's address: the owner embeds
// one, hands out callbacks made by makeCallback(), and the Lifeline's
// destructor clears the cell, so later answers find no owner and are dropped.
//
// An answer that hands over memory (a file read's buffer) must still be freed
// when nobody listens: give makeReadCallback() such callbacks and the buffer of
// an orphaned answer is deleted for the owner.
//
// Not copyable: a copied owner makes its own Lifeline. Engine thread only.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/IO/FileManager.h"

namespace Ostra {

template <typename T>
class Lifeline {
public:
    typedef void (T::*Method)(void*);

    explicit Lifeline(T* owner) : mCell(new T*(owner)) {}
    ~Lifeline() { *mCell = nullptr; }

    Lifeline(Lifeline const&) = delete;
    Lifeline& operator=(Lifeline const&) = delete;

    // A callback that runs owner->method(data) while the owner lives, and
    // does nothing afterwards.
    SharedPtr<Callback> makeCallback(Method method) const
    {
        return SharedPtr<Callback>(new Guarded(mCell, method, false));
    }

    // The same for FileManager::readFile: once the owner is gone, the buffer
    // of the ReadFileCallbackParameters is deleted instead.
    SharedPtr<Callback> makeReadCallback(Method method) const
    {
        return SharedPtr<Callback>(new Guarded(mCell, method, true));
    }

private:
    class Guarded : public Callback {
    public:
        Guarded(SharedPtr<T*> const& cell, Method method, bool ownsReadBuffer)
            : Callback(nullptr), mCell(cell), mMethod(method), mOwnsReadBuffer(ownsReadBuffer)
        {
        }

        void invoke(void* data) override
        {
            T* owner = *mCell;
            if (owner != nullptr) {
                (owner->*mMethod)(data);
            } else if (mOwnsReadBuffer && data != nullptr) {
                auto* read = static_cast<FileManager::ReadFileCallbackParameters*>(data);
                delete[] read->buffer;
                read->buffer = nullptr;
            }
        }

    private:
        SharedPtr<T*> mCell;
        Method mMethod;
        bool mOwnsReadBuffer;
    };

    SharedPtr<T*> mCell;
};

}  // namespace Ostra
