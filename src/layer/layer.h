// ILayer: a display object that shows one image, with its mask, its colour
// key and what the layer event code keeps on it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "layer/display_object.h"
#include "script/script_block.h"

namespace quorvel {

class ISurface;

class ILayer : public virtual IDisplayObject {
public:
    static constexpr int kEventKinds = 6;

    virtual std::shared_ptr<ISurface> getSurface() const = 0;
    virtual std::shared_ptr<ISurface> getMask() const = 0;
    virtual uint32_t getColorKey() const = 0;
    virtual std::pair<int32_t, int32_t> getMaskRange() const = 0;
    virtual int32_t getClickableThreshold() const = 0;
    virtual bool isDraggable() const = 0;
    virtual const CRectF& getDragArea() const = 0;
    virtual const CScriptBlock* getEventHandler(int kind) const = 0;
    virtual bool isEventEnabled(int kind) const = 0;
    // Sets dirty bit 1 (and 2 in colour-key mode) and drops the mask.
    virtual void setSurface(std::shared_ptr<ISurface> surface) = 0;
    // True when refused: a mask must be one byte per pixel and of the image's
    // size, on an image of format 1 or 2. An empty mask is always accepted.
    virtual bool setMask(std::shared_ptr<ISurface> mask) = 0;
    virtual void setColorKey(uint32_t color) = 0;
    virtual void setMaskRange(std::pair<int32_t, int32_t> range) = 0;
    virtual void setClickableThreshold(int32_t threshold) = 0;
    virtual void setDraggable(bool draggable) = 0;
    virtual void setDragArea(const CRectF& area) = 0;
    virtual void setEventHandler(int kind, const CScriptBlock* handler) = 0;
    virtual void setEventEnabled(int kind, bool enabled) = 0;
    virtual void updateDrag() = 0;
};

}  // namespace quorvel
