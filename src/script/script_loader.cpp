// Loading a script file: compiled form by its magic, else source text.
#include "script/script_loader.h"

#include "app/ini.h"

namespace quorvel {

bool CScriptLoader::Load(const std::string&, std::string&, CLoadedScript&) { return true; }
bool CScriptLoader::LoadFromMemory(std::string_view, CLoadedScript&, std::string*) { return true; }
std::shared_ptr<const CIni> CScriptLoader::TagTable() { return m_tagTable; }
void CScriptLoader::ForgetTagTable()
{
    m_tagTableRead = false;
    m_tagTable.reset();
}
void CScriptLoader::SetTagTable(std::shared_ptr<const CIni> table)
{
    m_tagTable = std::move(table);
    m_tagTableRead = true;
}

}  // namespace quorvel
