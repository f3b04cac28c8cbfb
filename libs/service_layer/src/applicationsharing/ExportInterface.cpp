#include "applicationsharing/ExportInterface.h"

#include "graphic/CoordinateRange.h"

namespace service {

using hx::threading::LockableGuard;

// ---------------------------------------------------------------------------------------
// ChangeCollector

void ExportInterface::ChangeCollector::AddInvalidRect(const hx::Rect& rect)
{
    LockableGuard guard(this);
    mInvalidRegion.AddRect(rect);
    mContentChanges.fetch_add(1);
}

void ExportInterface::ChangeCollector::AddInvalidRegion(const hx::Region& region)
{
    LockableGuard guard(this);
    mInvalidRegion.AssignUnion(region);
    mContentChanges.fetch_add(1);
}

void ExportInterface::ChangeCollector::AddScaledInvalidRegion(const hx::Region& region, const hx::Point& scale,
                                                              const hx::Point& offset)
{
    LockableGuard guard(this);
    hx::Rectlist rects;
    region.GetRegionData(rects, true, true, 0);
    // Tile regions come from the sharing side: worked out wide and held in the coordinate
    // range, so a far rectangle is cut off at the edge instead of wrapping to another place.
    for (const hx::Rect& r : rects)
        AddInvalidRect(hx::graphic::clampedRect(
            int64_t{r.left} * scale.x + offset.x, int64_t{r.top} * scale.y + offset.y,
            int64_t{r.right} * scale.x + offset.x, int64_t{r.bottom} * scale.y + offset.y));
}

uint32_t ExportInterface::ChangeCollector::GetAndResetContentChange(hx::Region* out)
{
    LockableGuard guard(this);
    const uint32_t n = mContentChanges.exchange(0);
    if (out)
        *out = mInvalidRegion;
    mInvalidRegion.Clear();
    return n;
}

uint32_t ExportInterface::ChangeCollector::GetAndResetRegionChange()
{
    LockableGuard guard(this);
    return mRegionChanges.exchange(0);
}

void ExportInterface::ChangeCollector::Reset()
{
    LockableGuard guard(this);
    GetAndResetContentChange(nullptr);
    mRegionChanges.store(0);
}

void ExportInterface::ChangeCollector::CountContentChange()
{
    LockableGuard guard(this);
    mContentChanges.fetch_add(1);
}

void ExportInterface::ChangeCollector::CountRegionChange()
{
    LockableGuard guard(this);
    mRegionChanges.fetch_add(1);
}

// ---------------------------------------------------------------------------------------
// ExportInterface

ExportInterface::ExportInterface(ChangeCollector* collector, const SmartPtr<IsValid>& valid)
    : mCollector(collector), mValid(valid)
{
}

void ExportInterface::ConnectEvents(const ExportInterface& parent)
{
    mCollector = parent.mCollector;
    mValid = parent.mValid;
}

bool ExportInterface::isConnected() const { return mValid && mValid->isValid() && mVisible && mCollector; }

void ExportInterface::UpdateVisibleWindowRegion(const hx::Point& position, const hx::Region& clip,
                                                const hx::Region& covered, const hx::Region& desktop,
                                                unsigned int fillColor,
                                                const applicationsharing::ColorFilterZozAdapter& filter, bool visible)
{
    mPosition = position;
    mClipRegion = clip;
    mCoveredRegion = covered;
    mDesktopRegion = desktop;
    mFillColor = fillColor;
    static_cast<hx::ColorFilter&>(mColorFilter) = static_cast<const hx::ColorFilter&>(filter);
    // Asked while mVisible still holds the old value: only a window that hides counts here.
    if (visible != mVisible)
        RequestExport();
    mVisible = visible;
    if (mPendingRegion.IsEmpty())
        return;
    if (isConnected()) {
        hx::Rectlist rects;
        mPendingRegion.GetRegionData(rects, true, true, 0);
        for (const hx::Rect& r : rects)
            mCollector->AddInvalidRect(hx::graphic::movedRect(r, mPosition.x, mPosition.y));
        RequestExport();
    }
    mPendingRegion.Clear();
}

void ExportInterface::RequestExport() const
{
    if (isConnected())
        mCollector->CountContentChange();
}

void ExportInterface::RequestRegionUpdate() const
{
    if (isConnected())
        mCollector->CountRegionChange();
}

void ExportInterface::AddRelativeInvalidRect(const hx::Rect& rect)
{
    if (!isConnected())
        return;
    mCollector->AddInvalidRect(hx::graphic::movedRect(rect, mPosition.x, mPosition.y));
    if (mCollector->regionChanges() != 0)
        mPendingRegion.AddRect(rect);
}

void ExportInterface::AddInvalidRect(const hx::Rect& rect) const
{
    if (isConnected())
        mCollector->AddInvalidRect(rect);
}

void ExportInterface::AddInvalidRegion(const hx::Region& region) const
{
    if (isConnected())
        mCollector->AddInvalidRegion(region);
}

void ExportInterface::AddScaledAbsoluteInvalidRegion(const hx::Region& region, const hx::Point& scale)
{
    if (isConnected())
        mCollector->AddScaledInvalidRegion(region, scale, mPosition);
}

} // namespace service
