// A native plug-in without "Delete": its answers cannot be taken back.
extern "C" const char* Echo(const char*) { return "kept by the plug-in"; }
