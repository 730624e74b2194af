// The transition tags: trans reveals the back page with a crossfade or a rule
// image and holds the script until it has; takess and savess keep the frame
// and write its game area as a small PNG file (save thumbnails).
#include "layer/tags_trans.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/dynamic_variables.h"
#include "config/ini.h"
#include "app/quorvel.h"
#include "image/png.h"
#include "layer/stage.h"
#include "layer/tween.h"
#include "layer/tween_registry.h"
#include "platform/platform.h"

namespace quorvel {

namespace {

const char* const kRuleNotLoaded = "エクスターナルトランジション用のルール画像が読み込めません。";
const char* const kRuleNotGrey = "エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。";
const char* const kBadParameter = "不正なパラメータです。";
const char* const kNoScreenshot = "takessタグを実行せずにsavessタグが実行されました。";

// The end of the transition of that generation: the tree is committed (unless
// a flip already did) and the script's wait for it ends.
void EndTransition(CQuorvel& engine, uint32_t generation)
{
    CStage& stage = engine.Stage();
    CTransition& transition = stage.Transition();
    if (generation != transition.getGeneration()) return;
    transition.tweenId() = -1;
    if (transition.getState() != CTransition::kNone) stage.Commit();
    if (!transition.waiting()) return;
    transition.waiting() = false;
    const int32_t status = engine.Runner().Status();
    if (status == CCaret::STATUS_CUTTABLE_WAIT || status == CCaret::STATUS_WAIT) engine.Runner().RestoreStatus();
}

// The transition's tween moves one value through setter and ends it with
// EndTransition; a transition begun later makes both do nothing.
template <typename T, typename Set>
void RegisterTween(CQuorvel& engine, double from, double to, int32_t time, Set set)
{
    CTransition& transition = engine.Stage().Transition();
    const uint32_t generation = transition.getGeneration();
    auto tween = std::make_unique<TTween<T>>(
        [&transition, generation, set](T value) {
            if (generation == transition.getGeneration()) set(transition, value);
        },
        from, to, time);
    tween->setCompletion([&engine, generation] { EndTransition(engine, generation); });
    transition.tweenId() = engine.Stage().Scene().tweens().add(std::move(tween));
}

// What the player may do to cut the wait short: 2 (the usual input, a click
// or a skip), or 4 (nothing).
int32_t WaitStatus(CQuorvel& engine, const CScriptBlock& block)
{
    if (!block.Has("input")) return CCaret::STATUS_CUTTABLE_WAIT;
    switch (CIni::Atoi(block.Get("input"))) {
        case 0: return CCaret::STATUS_WAIT;
        // Only a skip may cut it: while one is active the wait is cut at the
        // next frame, otherwise nothing ends it early.
        case 2: return engine.IsSkipActive() ? CCaret::STATUS_CUTTABLE_WAIT : CCaret::STATUS_WAIT;
        default: return CCaret::STATUS_CUTTABLE_WAIT;
    }
}

}  // namespace

void TagTrans(CQuorvel& engine, const CScriptBlock& block, bool replaying)
{
    if (replaying) return;
    CStage& stage = engine.Stage();
    CTransition& transition = stage.Transition();
    const int32_t type = CIni::Atoi(block.Get("type"));
    const int32_t time = CIni::Atoi(block.Get("time"));

    if (type == 0) {
        stage.Commit();
        // The script goes on at the next frame.
        CCaret& caret = engine.Runner().Caret();
        engine.Runner().SetStatus(CCaret::STATUS_WAIT);
        caret.SetDeadline(engine.FrameTime());
        caret.m_waitTime = true;
        return;
    }
    if (type != 1 && type != 2) return;

    std::shared_ptr<ISurface> rule;
    int32_t vague = 0;
    if (type == 2) {
        rule = stage.Renderer().createSurface();
        if (stage.Loaders().loadFile(*rule, block.Get("rule"))) {
            engine.TagError(1, block, kRuleNotLoaded);
            return;
        }
        if (rule->getFormat() != ISurface::PIXEL_8) {
            engine.TagError(1, block, kRuleNotGrey);
            return;
        }
        vague = CIni::Atoi(block.Get("vague"));
    }

    // A transition begun while another runs replaces it; the old tween must
    // neither move the new one's values nor commit.
    const int32_t previousTween = transition.tweenId();
    const bool failed = type == 1 ? transition.startFade(stage.GameWidth(), stage.GameHeight())
                                  : transition.startRule(rule, vague, stage.GameWidth(), stage.GameHeight());
    if (failed) return;
    if (previousTween >= 0) engine.Stage().Scene().tweens().stop(previousTween);

    if (type == 1) {
        RegisterTween<float>(engine, 0.0, 1.0, time, [](CTransition& t, float value) { t.setOpacity(value); });
    } else {
        RegisterTween<int>(engine, -static_cast<double>(vague), 255.0 + vague, time,
                           [](CTransition& t, int value) { t.setThreshold(value); });
    }
    // Begun from an event handler while the script waits for the transition
    // it replaces, the wait goes on as it was.
    if (transition.waiting()) return;
    transition.waiting() = true;
    engine.Runner().SetStatus(WaitStatus(engine, block));
}

void FinishRunningTransition(CQuorvel& engine)
{
    CStage& stage = engine.Stage();
    CTransition& transition = stage.Transition();
    // The caller restores the status itself.
    transition.waiting() = false;
    const int32_t tween = transition.tweenId();
    if (tween >= 0 && !engine.Stage().Scene().tweens().finish(tween)) return;
    transition.tweenId() = -1;
    if (transition.getState() != CTransition::kNone) stage.Commit();
}

void TagTakess(CQuorvel& engine, const CScriptBlock&, bool)
{
    CStage& stage = engine.Stage();
    stage.Screenshot().take(stage.Renderer(), stage.Fit().offsetX, stage.Fit().offsetY);
}

void TagSavess(CQuorvel& engine, const CScriptBlock& block, bool)
{
    CStage& stage = engine.Stage();
    const int32_t width = block.Has("width") ? CIni::Atoi(block.Get("width")) : stage.GameWidth();
    const int32_t height = block.Has("height") ? CIni::Atoi(block.Get("height")) : stage.GameHeight();
    if (width < 1 || height < 1) {
        engine.TagError(1, block, kBadParameter);
        return;
    }
    CScreenshot& shot = stage.Screenshot();
    if (shot.empty()) {
        engine.TagError(1, block, kNoScreenshot);
        return;
    }
    CSurface thumbnail;
    if (shot.gameArea(width, height, thumbnail)) return;

    const std::string& name = block.Get("file");
    std::string file = name;
    const size_t slash = file.find_last_of("\\/");
    if (file.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) file += ".png";
    CPng::CMemoryWriter buffer;
    if (stage.Png().encodeToMemory(thumbnail, buffer)) return;
    // Thumbnails belong with the save files.
    const std::string saveFolder = engine.Configuration().GetString("SaveDataPath");
    engine.NoteFileOutsideGame(block, file, saveFolder);
    // A full disk or a read-only folder keeps the earlier picture, and says so.
    if (platform::WriteFileAtomic(file, buffer.data.get(), buffer.used, platform::NameMatch::AnySpelling, saveFolder))
        engine.TagError(1, block, "書き込み先ファイルが作成できません。");
    // A later load of the name must read the new file, not an idle copy of
    // the old one.
    stage.Surfaces().forget(file);
    if (file != name) stage.Surfaces().forget(name);
}

}  // namespace quorvel
