// Loading a script file: compiled form by its magic, else source text.
#include "script/script_loader.h"

#include "base/encoding.h"
#include "config/ini.h"
#include "fs/pack_file.h"
#include "platform/platform.h"
#include "script/compiled_script.h"

namespace quorvel {

// The open, read and parse steps each report failure as true, and openedName and script are
// written only after all three succeed, so a failed load leaves the caller's values as they were.
bool CScriptLoader::Load(const std::string& name, std::string& openedName, CLoadedScript& script)
{
    CQuorvelPackFile file;
    std::string opened = name;
    // Open reports failure as true, and only then is the ".iet" name tried; opened keeps whichever
    // name was tried last.
    if (file.Open(opened)) {
        opened = name + ".iet";
        if (file.Open(opened)) return true;
    }
    std::string bytes;
    if (file.ReadAll(bytes)) return true;
    file.Close();
    if (LoadFromMemory(bytes, script)) return true;
    openedName = std::move(opened);
    return false;
}

namespace {

// Text that is valid UTF-8 with several multi-byte characters: Shift_JIS
// text of any length almost never is.
bool LooksLikeUtf8(std::string_view bytes)
{
    // Counts bytes from 0xC2 to 0xF4, the range of UTF-8 lead bytes. Two kanji give 2, which is
    // under the threshold of 3, so a text with fewer than three such bytes is never flagged.
    size_t multiByte = 0;
    for (unsigned char c : bytes)
        if (c >= 0xC2 && c <= 0xF4) ++multiByte;
    return multiByte >= 3 && IsValidUtf8(bytes);
}

}  // namespace

bool CScriptLoader::LoadFromMemory(std::string_view bytes, CLoadedScript& script, std::string* error)
{
    if (CCompiledScript::IsCompiled(bytes)) {
        CLoadedScript loaded;
        if (CCompiledScript::Read(bytes, loaded.blocks, loaded.labels, error)) return true;
        script = std::move(loaded);
        return false;
    }
    CQuorvelParser parser(TagTable());
    parser.SetText(bytes, m_rule);
    parser.Parse();
    CLoadedScript loaded;
    parser.TakeResult(loaded.blocks, loaded.labels, loaded.errors);
    if (m_noteUtf8 && m_rule == CScriptParser::CharRule::ShiftJis && LooksLikeUtf8(bytes))
        // Errors are in the script character set, here Shift_JIS.
        loaded.errors.insert(loaded.errors.begin(),
                             platform::Utf8ToShiftJis("(1): スクリプトは UTF-8 で書かれているようですが、"
                                                      "system.ini に CHARSET=utf-8 がありません。"));
    script = std::move(loaded);
    return false;
}

std::shared_ptr<const CIni> CScriptLoader::TagTable()
{
    // The m_tagTableRead flag marks the read, not a null check, so whatever ReadTagTable returns
    // is kept and is not read again on each parse.
    if (!m_tagTableRead) {
        m_tagTable = CQuorvelParser::ReadTagTable();
        m_tagTableRead = true;
    }
    return m_tagTable;
}

void CScriptLoader::ForgetTagTable()
{
    m_tagTableRead = false;
    m_tagTable.reset();
}

void CScriptLoader::SetTagTable(std::shared_ptr<const CIni> table)
{
    // Setting the flag keeps TagTable from reading tag.ini over the given table, even when table
    // is null.
    m_tagTable = std::move(table);
    m_tagTableRead = true;
}

}  // namespace quorvel
