// Loaded into the real program with LD_PRELOAD by the tests of what a kill leaves behind: kills the process
// at the moment a write has its temporary file whole and is about to rename it over the file whose name
// ends in $KILL_AT_RENAME_OF.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

extern "C" int rename(const char* from, const char* to) noexcept {
    const char* target = std::getenv("KILL_AT_RENAME_OF");
    if (target && *target && from && to && std::strstr(from, ".tmp-")) {
        const size_t length = std::strlen(to);
        const size_t ending = std::strlen(target);
        if (length >= ending && std::strcmp(to + length - ending, target) == 0) ::kill(::getpid(), SIGKILL);
    }
    using Rename = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    return next ? next(from, to) : -1;
}
