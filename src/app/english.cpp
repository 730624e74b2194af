// The table of engine messages and their English.
#include "app/english.h"

#include <algorithm>
#include <vector>

namespace quorvel {

namespace {

// A message is matched by substring search in the log line, so japanese may be only the fixed part
// of a message whose other text varies.
struct CRendering {
    std::string_view japanese;  // the message, or its fixed part
    std::string_view english;
};

// Some entries contain others. For example, the "bad argument to this Lua method" text is the
// start of the "the block does not exist" text, and "a parameter is wrong" lies inside both
// mode-parameter messages. The longer match wins through the ordering in EnglishRendering.
constexpr CRendering kMessages[] = {
    // Scripts and the runner.
    {"未知のタグ、または未定義のマクロです。", "unknown tag, or a macro that is not defined"},
    {"指定された場所は見つかりません。", "the file or label to go to does not exist"},
    {"パラメータが不正です。", "a parameter is wrong"},
    {"不正なパラメータです。", "a parameter is wrong"},
    {"パラメータが不足しているか、間違っています。", "a parameter is missing or wrong"},
    {"roleパラメータが必要です。", "the role parameter is needed"},
    {"呼び出しの入れ子が深すぎます。", "calls are nested too deep (a label that calls itself without end?)"},
    {"タグの入れ子が深すぎます。", "tags run each other too deep (a tag that runs itself?)"},
    {"待ちのないまま", "the frame ran a million blocks without a wait; a loop may lack a wait; the script goes on "
                       "in the next frame"},
    {"タグ名に使えない文字があります。無視されます。", "the tag name has a character a tag name cannot have; ignored"},
    {"セーブデータの記録にないタグは実行しません", "a tag the save data did not record is not run"},
    {"ゲームフォルダとセーブフォルダの外のファイルです", "the file is outside the game and save folders"},
    {"式を計算できません", "the expression cannot be evaluated"},
    {"戻り先がないため、ゲームを終了します。ハンドラには call=1 が必要です。",
     "return with nowhere to return to ends the game: the handler needs call=1"},
    // Parsing.
    {"スクリプト内にラインタグを見つけましたが、タグ設定ファイルが見つからないため、無視されます。",
     "a line tag was found but there is no tag.ini; ignored"},
    {"スクリプト内にラインタグを見つけましたが、タグ設定ファイルに該当のタグの設定が見つからないか、",
     "a line tag has no section in tag.ini, or more values than it names; ignored"},
    {"/if に対応する if が見つかりません。", "/if without an open if"},
    {"elseif に対応する if が見つかりません。", "elseif without an open if"},
    {"else に対応する if が見つかりません。", "else without an open if"},
    {"else の次に elseif がきています。", "elseif after else"},
    {"else の次に else がきています。", "else after else"},
    {"/loop に対応する loop が見つかりません。", "/loop without an open loop"},
    {"if に対応する /if が見つかりません。", "if without its /if"},
    {"loop に対応する /loop が見つかりません。", "loop without its /loop"},
    {"&scpsupport modeパラメータが不正です。", "the mode parameter of &scpsupport is wrong"},
    {"未知のプリプロセッサ ", "unknown preprocessor command; ignored"},
    {"スクリプトは UTF-8 で書かれているようですが", "the script looks like UTF-8 but system.ini has no CHARSET=utf-8"},
    // Files and images.
    {"指定されたファイルは見つからないか、非対応形式です。", "the file does not exist or its format is not supported"},
    {"指定されたファイルが見つかりません", "the file does not exist"},
    {"ファイルが見つかりません。", "the file does not exist"},
    {"書き込み先ファイルが作成できません。", "the file to write cannot be made"},
    {"指定されたレイヤーが見つかりません。", "the layer does not exist"},
    {"指定されたフォントが見つかりません", "no font of this face is installed or in the game; its text is not drawn"},
    {"指定されたアニメーションが見つかりません。", "the animation layer does not exist"},
    {"レイヤーの階層が深すぎます。", "the layer path is nested too deep"},
    {"このレイヤーにはサーフェイスがありません。", "this layer has no picture"},
    {"このレイヤーはピクセル操作できません。", "this layer's pixels cannot be changed"},
    {"この画像は別のレイヤーに economize=", "this picture is loaded with economize=\"1\" by another layer and "
                                          "cannot be used"},
    {"エクスターナルトランジション用のルール画像のフォーマットがグレースケールではありません。",
     "the rule image of the transition is not greyscale"},
    {"エクスターナルトランジション用のルール画像が読み込めません。", "the rule image of the transition cannot be read"},
    {"takessタグを実行せずにsavessタグが実行されました。", "savess without a takess before it"},
    {"modeパラメータが不正です。", "the mode parameter is wrong"},
    // Text.
    {"対になるfontタグが見つかりません。", "/font without its font"},
    {"対になるrubyタグが見つかりません。", "/ruby without its ruby"},
    {"rubyタグは二重にできません。", "ruby inside ruby"},
    {"対になるchgmsgタグが見つかりません。", "/chgmsg without its chgmsg"},
    {"メッセージレイヤーがあふれました。", "the message layer is full"},
    {"このシナリオブロックは単体で一行に収まらないため無視されます。", "this text does not fit on one line; ignored"},
    {" に変更されました。", "the current message layer was changed"},
    // Variables and functions.
    {"positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。",
     "position plus length is beyond the end of source"},
    {"positionパラメータまたはlengthパラメータに負の値が設定されています。", "position or length is negative"},
    {"変換元文字コード(from)または変換先文字コード(to)の指定がありません。", "from or to (the character sets) is missing"},
    {"変換元文字コード(from)に未知の文字コードが指定されています。", "from names an unknown character set"},
    {"変換先文字コード(to)に未知の文字コードが指定されています。", "to names an unknown character set"},
    // Saving.
    {"セーブデータを書き込めませんでした", "the save data could not be written"},
    {"セーブデータを読み込めませんでした", "the save data could not be read"},
    {"ロードデータの自己修復に失敗しました", "the saved position could not be found again in the edited script"},
    {"ロードデータを自己修復しました", "the saved position was found again in the edited script"},
    // Lua.
    {"指定されたfunctionが見つかりません", "the Lua function does not exist"},
    {"includeで対象のファイルが見つかりません", "the Lua file to include does not exist"},
    {"debugSkipのターゲットを見つけられませんでした。", "the debug skip's target was not found; check its line or label"},
    {"の引数が不正です。指定されたブロックは見つかりません", "the block does not exist"},
    {"の引数が不正です", "bad argument to this Lua method"},
};

}  // namespace

std::string EnglishRendering(std::string_view line)
{
    // (position, index) of every message found, a shorter one inside a
    // longer one left out.
    std::vector<std::pair<size_t, size_t>> found;
    // Spans are byte ranges [begin, end) of line, end exclusive, one for each occurrence accepted
    // so far.
    std::vector<std::pair<size_t, size_t>> taken;  // the spans already matched
    // Longest first, so that a message is not also read as a shorter one it
    // contains.
    static const std::vector<size_t> order = [] {
        std::vector<size_t> indices(std::size(kMessages));
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = i;
        // Lengths are in bytes of the UTF-8 text. stable_sort keeps table order among messages of
        // equal length.
        std::stable_sort(indices.begin(), indices.end(), [](size_t a, size_t b) {
            return kMessages[a].japanese.size() > kMessages[b].japanese.size();
        });
        return indices;
    }();
    for (size_t i : order) {
        const std::string_view japanese = kMessages[i].japanese;
        // Searching again from at + 1 finds every occurrence, overlapping ones too. A message that
        // appears twice in the line therefore gives its English twice.
        for (size_t at = line.find(japanese); at != std::string_view::npos; at = line.find(japanese, at + 1)) {
            const size_t end = at + japanese.size();
            // Only a span wholly inside an earlier, longer one is dropped; a partial overlap keeps
            // both. For example, a line holding "modeパラメータが不正です。" at p first matches that entry
            // over [p, p+len). The shorter "パラメータが不正です。" is then found at p+4, after the four
            // bytes of "mode", and ends at the same byte, so it is skipped. The answer is just
            // "the mode parameter is wrong".
            const bool inside = std::any_of(taken.begin(), taken.end(), [&](const auto& span) {
                return at >= span.first && end <= span.second;
            });
            if (inside) continue;
            taken.emplace_back(at, end);
            found.emplace_back(at, i);
        }
    }
    // Pairs sort by position first, so the English follows the order of the messages in the line,
    // not the order in which they were matched.
    std::sort(found.begin(), found.end());
    std::string english;
    for (const auto& [at, i] : found) {
        // The separator goes only between entries. A line with no known message, or an empty line,
        // answers an empty string.
        if (!english.empty()) english += "; ";
        english += kMessages[i].english;
    }
    return english;
}

}  // namespace quorvel
