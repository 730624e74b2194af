// Reading and writing the compiled form of a script.
#include "script/compiled_script.h"

namespace quorvel {

bool CCompiledScript::IsCompiled(std::string_view bytes)
{
    return bytes.size() >= 5 && bytes.substr(0, 3) == "QSB" && bytes[4] == 0;
}

bool CCompiledScript::Read(std::string_view, std::vector<CScriptBlock>&, ScriptLabels&, std::string*) { return true; }

std::string CCompiledScript::Write(const std::vector<CScriptBlock>&, const ScriptLabels&) { return {}; }

}  // namespace quorvel
