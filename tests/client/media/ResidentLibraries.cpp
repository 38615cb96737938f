#include "ResidentLibraries.h"

#if defined(__linux__)

#include <dlfcn.h>
#include <link.h>

void keepLoadedLibrariesResident()
{
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            // The program itself and the vDSO have no file name to open.
            if (info->dlpi_name && info->dlpi_name[0] == '/')
                dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

#else

void keepLoadedLibrariesResident() { }

#endif
