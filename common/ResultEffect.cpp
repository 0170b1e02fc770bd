#include "ResultEffect.h"

#include "Animation.h"
#include "Catalogue.h"

namespace gw {

namespace {
// The arguments CreateEffect takes for this effect: (file, 0, -1, 0.0, 0, 80).
constexpr int kLoops = -1;
constexpr int kLastArgument = 80;
} // namespace

ResultEffect::~ResultEffect()
{
    if (m_effect)
        m_effect->Release();
}

bool ResultEffect::Restart(IEffectMgr* effects)
{
    if (!effects)
        return false;
    // The service may still draw the old handle: stop it before its effect object goes away.
    if (m_handle != -1) {
        effects->StopEffect(m_handle);
        m_handle = -1;
    }
    if (m_effect) {
        IEffect* old = m_effect;
        m_effect = nullptr;
        old->Release();
    }
    // The file is stored in the god-bless cast's block of the catalogue, the first dialog that plays it.
    m_effect = effects->CreateEffect(txt::EquipGodBlessCast::kResultEffect, 0, kLoops, 0.0f, 0, kLastArgument);
    IEffectFunc* func = AsEffectFunc(m_effect);
    if (!func)
        return false;
    func->Prepare();
    m_handle = effects->PlayEffect(m_effect, 0, 0, 0);
    return m_handle != -1;
}

void ResultEffect::DrawAtCellCentre(IEffectMgr* effects, const UiRecord& record) const
{
    if (!effects || m_handle == -1 || !record.Valid())
        return;
    const int64_t x = int64_t(record.Int(UiRec::DrawX)) + record.Int(UiRec::DrawWidth) / 2;
    const int64_t y = int64_t(record.Int(UiRec::DrawY)) + record.Int(UiRec::DrawHeight) / 2;
    effects->DrawEffect(m_handle, ClampToInt(x), ClampToInt(y));
}

void ResultEffect::StopForUnload(IEffectMgr* effects)
{
    if (!effects)
        return;
    effects->StopEffect(m_handle);
    m_handle = -1;
}

} // namespace gw
