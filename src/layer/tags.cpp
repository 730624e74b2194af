// The layer tags: lyc, lydel, anime, lyprop, lyedit, lysave and flip.
#include "layer/tags.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/dynamic_variables.h"
#include "config/ini.h"
#include "app/quorvel.h"
#include "layer/animation_layer.h"
#include "layer/stage.h"
#include "platform/platform.h"
#include "vars/functions.h"

namespace quorvel {

namespace {

const char* const kFileNotFound = "指定されたファイルは見つからないか、非対応形式です。";
const char* const kLayerNotFound = "指定されたレイヤーが見つかりません。";
const char* const kNoSurface = "このレイヤーにはサーフェイスがありません。";

// Gives a cached image back when the layer that shows it goes away.
std::shared_ptr<void> HoldCacheImage(CStage& stage, std::shared_ptr<ISurface> image)
{
    CSurfaceManager* surfaces = &stage.Surfaces();
    return std::shared_ptr<void>(nullptr, [surfaces, image](void*) { surfaces->release(image); });
}

// An image of the given size filled with a colour: six hexadecimal digits
// make an image without alpha, any other length one whose top byte is alpha.
std::shared_ptr<ISurface> MakeColorImage(CStage& stage, const CScriptBlock& block)
{
    const int32_t width = CIni::Atoi(block.Get("width"));
    const int32_t height = CIni::Atoi(block.Get("height"));
    const std::string& color = block.Get("color");
    auto image = stage.Renderer().createSurface();
    const int32_t format = color.size() == 6 ? ISurface::PIXEL_32 : ISurface::PIXEL_32_ALPHA;
    if (image->create(width, height, format, 0)) return nullptr;
    image->fill(static_cast<uint32_t>(std::strtoul(color.c_str(), nullptr, 16)));
    return image;
}

// Deletes the layer at path and everything below it, with their records.
void DeleteLayer(CStage& stage, const std::string& path, bool replaying)
{
    CQuorvelLayer::LayerMap below;
    stage.Root()->collectLayers(path, below);
    if (stage.Root()->findLayer(path)) stage.Root()->setLayer(path, nullptr);
    if (!replaying)
        for (const auto& [name, layer] : below) stage.EraseLayerRecords(name);
    stage.Scene().noteChange();
}

// A new image layer of the renderer showing image, with the tag's mask and
// economize mode. The holds of the cached images it shows are appended to
// holds. Null when the mask does not load or does not fit the image.
std::shared_ptr<ILayer> MakeImageLayer(CStage& stage, const CScriptBlock& block, const std::shared_ptr<ISurface>& image,
                                       std::vector<std::shared_ptr<void>>& holds)
{
    std::shared_ptr<ISurface> mask;
    if (block.Has("mask")) {
        mask = stage.Surfaces().load(block.Get("mask"));
        if (mask) holds.push_back(HoldCacheImage(stage, mask));
        if (!mask || mask->getFormat() != ISurface::PIXEL_8) return nullptr;
    }
    if (block.Get("economize", "0") == "1") {
        image->economize();
        if (mask) mask->economize();
    }
    std::shared_ptr<ILayer> layer = stage.Renderer().createLayer();
    layer->setSurface(image);
    // A mask of another size than the image cannot be shown.
    if (layer->setMask(mask)) return nullptr;
    return layer;
}

void Record(CStage& stage, const std::string& path, const CScriptBlock& block, bool replaying)
{
    if (!replaying) stage.AppendLayerRecord(path, block);
}

}  // namespace

void TagLyc(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    CStage& stage = engine.Stage();
    const std::string& path = block.Get("id");
    if (CLayerSet::pathDepth(path, stage.Scene().utf8Paths()) > CLayerSet::kMaxPathDepth) {
        engine.TagError(1, block, "レイヤーの階層が深すぎます。");
        return;
    }
    DeleteLayer(stage, path, replaying);

    std::shared_ptr<ISurface> image;
    bool cached = false;
    if (block.Has("file")) {
        image = stage.Surfaces().load(block.Get("file"));
        cached = image != nullptr;
    }
    if (!image && block.Has("width") && block.Has("height") && block.Has("color")) image = MakeColorImage(stage, block);
    if (!image) {
        engine.TagError(1, block, kFileNotFound);
        return;
    }
    std::vector<std::shared_ptr<void>> holds;
    if (cached) holds.push_back(HoldCacheImage(stage, image));
    std::shared_ptr<ILayer> layer = MakeImageLayer(stage, block, image, holds);
    if (!layer) {
        engine.TagError(1, block, kFileNotFound);
        return;
    }
    layer->setAnchorX(static_cast<float>(image->getWidth() / 2));
    layer->setAnchorY(static_cast<float>(image->getHeight() / 2));

    std::shared_ptr<CQuorvelLayer> node = stage.NewImageLayer(layer);
    node->setCreatingTag(std::make_shared<CScriptBlock>(block));
    for (auto& hold : holds) node->holdResource(std::move(hold));
    // A path through a layer that is not a group creates nothing.
    if (stage.Root()->setLayer(path, node)) return;
    engine.Stage().Scene().noteChange();
    if (!replaying) stage.LayerRecords()[path] = {block};
}

void TagLydel(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    DeleteLayer(engine.Stage(), block.Get("id"), replaying);
}

namespace {

const char* const kAnimationNotFound = "指定されたアニメーションが見つかりません。";

// One frame of an anime tag: its file (and mask) through the image cache, as
// an image layer that keeps the cached images held. Null when they do not load.
std::shared_ptr<ILayer> LoadFrame(CStage& stage, const CScriptBlock& block, std::shared_ptr<void>& hold)
{
    std::shared_ptr<ISurface> image = stage.Surfaces().load(block.Get("file"));
    if (!image) return nullptr;
    auto holds = std::make_shared<std::vector<std::shared_ptr<void>>>();
    holds->push_back(HoldCacheImage(stage, image));
    std::shared_ptr<ILayer> frame = MakeImageLayer(stage, block, image, *holds);
    if (frame) hold = holds;
    return frame;
}

// The animation at path, on the back page; null when path names no layer or
// a layer that is not an animation.
std::shared_ptr<CQuorvelLayer> FindAnimation(CStage& stage, const std::string& path)
{
    std::shared_ptr<CQuorvelLayer> layer = stage.Root()->findQuorvelLayer(path);
    if (!layer || layer->getKind() != CLayerSet::kObjectWrapper) return nullptr;
    if (!std::dynamic_pointer_cast<CAnimationLayer>(layer->getBackObject())) return nullptr;
    return layer;
}

}  // namespace

void TagAnime(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    CStage& stage = engine.Stage();
    const std::string& path = block.Get("id");
    const std::string& mode = block.Get("mode");
    if (mode == "init") {
        if (CLayerSet::pathDepth(path, stage.Scene().utf8Paths()) > CLayerSet::kMaxPathDepth) {
            engine.TagError(1, block, "レイヤーの階層が深すぎます。");
            return;
        }
        DeleteLayer(stage, path, replaying);
        std::shared_ptr<void> hold;
        std::shared_ptr<ILayer> first = LoadFrame(stage, block, hold);
        if (!first) {
            engine.TagError(1, block, kFileNotFound);
            return;
        }
        auto animation = std::make_shared<CAnimationLayer>();
        animation->reset(first, std::move(hold));
        // Turned and scaled about the middle of its first frame, as an image
        // layer is about the middle of its image.
        animation->setAnchorX(static_cast<float>(static_cast<int32_t>(first->getWidth()) / 2));
        animation->setAnchorY(static_cast<float>(static_cast<int32_t>(first->getHeight()) / 2));
        auto node = std::make_shared<CQuorvelLayer>(CLayerSet::kObjectWrapper, &stage.Scene(), animation);
        node->setCreatingTag(std::make_shared<CScriptBlock>(block));
        // A path through a layer that is not a group creates nothing.
        if (stage.Root()->setLayer(path, node)) return;
        stage.Scene().noteChange();
        if (!replaying) stage.LayerRecords()[path] = {block};
        return;
    }
    if (mode != "add" && mode != "end") {
        engine.TagError(1, block, "modeパラメータが不正です。");
        return;
    }
    std::shared_ptr<CQuorvelLayer> layer = FindAnimation(stage, path);
    if (!layer) {
        engine.TagError(1, block, kAnimationNotFound);
        return;
    }
    // Offsets count from the start of a run; a frame before it could never
    // show, and an end at the start would start over without end.
    const int32_t time = CIni::Atoi(block.Get("time"));
    if (time < 0 || (mode == "end" && time == 0)) {
        engine.TagError(1, block, "timeパラメータが不正です。");
        return;
    }
    if (mode == "add") {
        std::shared_ptr<void> hold;
        std::shared_ptr<ILayer> frame = LoadFrame(stage, block, hold);
        if (!frame) {
            engine.TagError(1, block, kFileNotFound);
            return;
        }
        std::dynamic_pointer_cast<CAnimationLayer>(layer->editBackObject())->addFrame(time, frame, std::move(hold));
    } else {
        auto animation = std::dynamic_pointer_cast<CAnimationLayer>(layer->editBackObject());
        animation->addFrame(time, nullptr);
        animation->setLoop(CIni::Atoi(block.Get("loop")));
    }
    stage.Scene().noteChange();
    Record(stage, path, block, replaying);
}

void TagLyprop(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    CStage& stage = engine.Stage();
    const std::string& path = block.Get("id");
    if (!path.empty() && path[0] == '~') {
        // A message layer takes the generic properties only, and is not
        // recorded: its own tags rebuild it.
        CStage::CMessageLayer* message = stage.FindMessageLayer(path.substr(1));
        if (!message) {
            engine.TagError(1, block, kLayerNotFound);
            return;
        }
        CQuorvelLayer::applyProperties(*message->object, block);
        engine.Stage().Scene().noteChange();
        return;
    }
    std::shared_ptr<CQuorvelLayer> layer = path == "!" ? stage.Root() : stage.Root()->findQuorvelLayer(path);
    if (!layer) {
        engine.TagError(1, block, kLayerNotFound);
        return;
    }
    layer->setProperties(block);
    std::shared_ptr<IDisplayObject> back = layer->editBackObject();
    if (auto* image = dynamic_cast<ILayer*>(back.get())) {
        if (block.Has("clickablethreshold")) image->setClickableThreshold(CIni::Atoi(block.Get("clickablethreshold")));
        if (block.Has("draggable")) image->setDraggable(block.Get("draggable") != "0");
        if (block.Has("dragarea")) {
            const std::vector<std::string> fields = functions::Explode(
                block.Get("dragarea"), ",", "\\", engine.ScriptCharset() == 2 ? Encoding::Utf8 : Encoding::ShiftJis);
            if (fields.size() == 4) {
                const float left = static_cast<float>(std::atof(fields[0].c_str()));
                const float top = static_cast<float>(std::atof(fields[1].c_str()));
                const float right = static_cast<float>(std::atof(fields[2].c_str()));
                const float bottom = static_cast<float>(std::atof(fields[3].c_str()));
                image->setDragArea(CRectF(left, top, right - left + 1, bottom - top + 1));
            }
        }
    }
    if (block.Has("intermediate_render")) {
        const bool on = block.Get("intermediate_render") != "0";
        std::shared_ptr<ISurface> mask;
        if (on && block.Has("intermediate_render_mask")) {
            mask = stage.Surfaces().load(block.Get("intermediate_render_mask"));
            if (mask) layer->holdResource(HoldCacheImage(stage, mask));
        }
        layer->setIntermediateRender(on, mask);
    }
    if (block.Has("alpha"))
        layer->setBaseOpacity(static_cast<float>(std::atof(block.Get("alpha").c_str())) / 255.0f);
    engine.Stage().Scene().noteChange();
    Record(stage, path, block, replaying);
}

void TagLyedit(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    CStage& stage = engine.Stage();
    const std::string& path = block.Get("id");
    std::shared_ptr<CQuorvelLayer> layer = stage.Root()->findQuorvelLayer(path);
    if (!layer) {
        engine.TagError(1, block, kLayerNotFound);
        return;
    }
    const std::string error = layer->editPixels(block, &stage);
    if (!error.empty()) {
        engine.TagError(1, block, error);
        return;
    }
    engine.Stage().Scene().noteChange();
    Record(stage, path, block, replaying);
}

void TagLysave(CQuorvel& engine, const CScriptBlock& block, bool)
{
    CStage& stage = engine.Stage();
    std::shared_ptr<CQuorvelLayer> layer = stage.Root()->findQuorvelLayer(block.Get("id"));
    if (!layer) {
        engine.TagError(1, block, kLayerNotFound);
        return;
    }
    auto back = std::dynamic_pointer_cast<ILayer>(layer->getBackObject());
    std::shared_ptr<ISurface> image = back ? back->getSurface() : layer->getSurface();
    if (!image) {
        engine.TagError(1, block, kNoSurface);
        return;
    }
    std::string file = block.Get("file");
    const size_t slash = file.find_last_of("\\/");
    if (file.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) file += ".png";
    CPng::CMemoryWriter buffer;
    if (stage.Png().encodeToMemory(*image, buffer)) return;
    // The file lands in the save folder, as a player would look for it there.
    const std::string saveFolder = engine.Configuration().GetString("SaveDataPath");
    engine.NoteFileOutsideGame(block, file, saveFolder);
    // A full disk or a read-only folder keeps the earlier picture, and says so.
    if (platform::WriteFileAtomic(file, buffer.data.get(), buffer.used, platform::NameMatch::AnySpelling, saveFolder))
        engine.TagError(1, block, "書き込み先ファイルが作成できません。");
}

// While saved layers are rebuilt the pages are committed by the load itself.
void TagFlip(CQuorvel& engine, const CScriptBlock&, bool replaying)
{
    if (!replaying) engine.Stage().Commit();
}

}  // namespace quorvel
