// A grid cell's view that the module made itself (IItemLogic::CreateItemView / CreateTemplateView). The grid
// shows the view but never releases it, so the module keeps it here and lets it go exactly once: when the
// cell is refilled with another view, emptied, or the module goes away.
#pragma once

#include "HostItems.h"

namespace gw {

class OwnedView {
public:
    OwnedView() = default;
    OwnedView(const OwnedView&) = delete;
    OwnedView& operator=(const OwnedView&) = delete;
    ~OwnedView() { Reset(); }

    // Takes the new view over and releases the one held before (the same view is kept, not released).
    void Reset(IItemView* view = nullptr)
    {
        IItemView* old = m_view;
        m_view = view;
        if (old && old != view)
            old->Release();
    }
    // Gives the view up without releasing it (the caller takes it over).
    IItemView* Take()
    {
        IItemView* view = m_view;
        m_view = nullptr;
        return view;
    }
    IItemView* Get() const { return m_view; }
    explicit operator bool() const { return m_view != nullptr; }

private:
    IItemView* m_view = nullptr;
};

// A grid's cells of owned views, indexed from 0; an index outside the grid touches nothing.
template <int N>
class OwnedViews {
public:
    static constexpr int kCount = N;
    static bool InRange(int cell) { return cell >= 0 && cell < N; }
    OwnedView* At(int cell) { return InRange(cell) ? &m_cells[cell] : nullptr; }
    IItemView* Get(int cell) const { return InRange(cell) ? m_cells[cell].Get() : nullptr; }
    void Reset(int cell, IItemView* view = nullptr)
    {
        if (InRange(cell))
            m_cells[cell].Reset(view);
        else if (view)
            view->Release(); // nowhere to keep it: never leak a view made for a cell that does not exist
    }
    void ResetAll()
    {
        for (OwnedView& cell : m_cells)
            cell.Reset();
    }

private:
    OwnedView m_cells[N];
};

} // namespace gw
