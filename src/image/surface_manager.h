// CSurfaceManager: turns image file names into shared surfaces, and keeps
// released images for reuse while the bytes it holds stay within a budget.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace quorvel {

class CImageLoaders;
class ISurface;

class CSurfaceManager {
public:
    using SurfaceFactory = std::function<std::shared_ptr<ISurface>()>;
    using Table = std::unordered_map<std::string, std::shared_ptr<ISurface>>;

    // createSurface makes the empty surfaces images are decoded into (the
    // renderer's createSurface); budget is in bytes of decoded pixels.
    CSurfaceManager(SurfaceFactory createSurface, std::shared_ptr<CImageLoaders> loaders, int64_t budget);
    virtual ~CSurfaceManager();

    // The image of that file name, shared with every other holder of the
    // name, decoded only when neither in use nor idle. Empty on failure.
    virtual std::shared_ptr<ISurface> load(const std::string& name);
    // Gives back one use. The last use makes the image idle, or drops it
    // when the cache holds more than its budget.
    virtual void release(const std::string& name);
    virtual void release(const std::shared_ptr<ISurface>& surface);
    // Drops an idle image; images in use are left alone.
    virtual void forget(const std::string& name);
    virtual void forget(const std::shared_ptr<ISurface>& surface);
    virtual void clearIdle();
    // 0 when the surface is not in use through the cache.
    virtual int32_t getUseCount(const std::shared_ptr<ISurface>& surface) const;
    virtual const Table& getActiveTable() const { return m_active; }
    virtual const Table& getIdleTable() const { return m_idle; }
    // Drops idle images, oldest release first, until the total fits the budget.
    virtual void trim();

    // Bytes of every image held, in use or idle.
    int64_t getByteTotal() const { return m_byteTotal; }
    int64_t getBudget() const { return m_budget; }
    // The most bytes all decoded images may take together, in use or idle:
    // idle images make room first, and a picture that would not fit in what
    // the images in use leave fails from its header, before it is decoded.
    void setDecodeLimit(int64_t bytes) { m_decodeLimit = bytes; }
    int64_t getDecodeLimit() const { return m_decodeLimit; }

private:
    struct CUse {
        std::string name;
        int32_t count = 0;
    };

    void dropIdle(const std::string& name);
    void subtract(const ISurface* surface);

    SurfaceFactory m_createSurface;
    std::shared_ptr<CImageLoaders> m_loaders;
    int64_t m_budget;
    int64_t m_byteTotal = 0;
    int64_t m_decodeLimit = INT64_MAX;
    Table m_active;
    std::unordered_map<const ISurface*, CUse> m_uses;
    Table m_idle;
    std::deque<std::string> m_releaseOrder;
    // The size each image was counted with when decoded, so the total comes
    // back to zero even if a holder re-creates the pixels of a shared surface.
    std::unordered_map<const ISurface*, int64_t> m_counted;
};

}  // namespace quorvel
