// Tarrow::ScreenCurveRequest — one curve asked of Ostra::CurveManager on behalf
// of an object (a screen) that may be deleted before the answer comes.
//
// The curve manager writes into the target it was given and calls back when
// the curve is in place; both the target and the callback live here in a
// shared record, so a late answer lands safely and reaches nobody once the
// owner is gone. With the built-in file sources the answer comes before
// request() returns. An unreadable file is never answered (the manager's rule).
// Main thread only.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/CurveManager.h"

#include <string>

namespace Tarrow {

class ScreenCurveRequest {
public:
    ScreenCurveRequest() : mState(new State()) {}
    // A later answer reaches nobody.
    ~ScreenCurveRequest() { mState->onLoaded = Ostra::SharedPtr<Ostra::Callback>(); }

    ScreenCurveRequest(ScreenCurveRequest const&) = delete;
    ScreenCurveRequest& operator=(ScreenCurveRequest const&) = delete;

    // Asks for the curve at `path`; `onLoaded` gets the manager's
    // Ostra::CurveLoadedCallbackParameters* while this request lives.
    void request(std::string const& path, Ostra::SharedPtr<Ostra::Callback> onLoaded)
    {
        mState->onLoaded = onLoaded;
        Ostra::CurveManager::getManager()->getCurve(&mState->curve, path,
                                                    Ostra::SharedPtr<Ostra::Callback>(new Answer(mState)));
    }

private:
    struct State {
        Ostra::SharedPtr<Ostra::Curve> curve;  // the manager's target
        Ostra::SharedPtr<Ostra::Callback> onLoaded;
    };

    class Answer : public Ostra::Callback {
    public:
        explicit Answer(Ostra::SharedPtr<State> state) : mState(state) {}
        void invoke(void* data) override
        {
            // Hold the owner's callback for the call: it may end the request.
            Ostra::SharedPtr<Ostra::Callback> onLoaded = mState->onLoaded;
            if (onLoaded.get()) {
                onLoaded->invoke(data);
            }
        }

    private:
        Ostra::SharedPtr<State> mState;
    };

    Ostra::SharedPtr<State> mState;
};

}  // namespace Tarrow
