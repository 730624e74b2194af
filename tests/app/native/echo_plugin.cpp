// A native plug-in for callnative tests: answers its text with a prefix, and
// takes its answers back through "Delete".
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {

const char* Echo(const char* text)
{
    std::string answer = std::string("echo:") + text;
    return strdup(answer.c_str());
}

const char* Nothing(const char*) { return nullptr; }

void Delete(const char* answer) { std::free(const_cast<char*>(answer)); }
}
