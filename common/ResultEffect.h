// The effect a dialog plays over its cells when the server reports a success (god-bless cast, attribute
// transfer). The module owns the effect object and its play handle; the host's effect service draws it at
// the centre of each cell the module draws, until the next result or the unloading of the interface.
#pragma once

#include "HostFramework.h"
#include "Ui.h"

namespace gw {

class ResultEffect {
public:
    ResultEffect() = default;
    ResultEffect(const ResultEffect&) = delete;
    ResultEffect& operator=(const ResultEffect&) = delete;
    ~ResultEffect();

    // Ends the effect playing (its handle is stopped and forgotten before its object is released), then
    // makes and starts a new one. Answers true when the new one plays; without the effect service nothing
    // changes and the answer is false.
    bool Restart(IEffectMgr* effects);
    // At the cell centre (x + w/2, y + h/2, halves toward zero) of a cell-draw record, while a handle is set.
    void DrawAtCellCentre(IEffectMgr* effects, const UiRecord& record) const;
    // The interface is going away: the service is told to stop the handle (also -1) and the handle is forgotten.
    void StopForUnload(IEffectMgr* effects);

    bool Playing() const { return m_handle != -1; }
    int Handle() const { return m_handle; }

private:
    IEffect* m_effect = nullptr;
    int m_handle = -1;
};

} // namespace gw
