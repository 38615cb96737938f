#pragma once

// Keeps every shared library loaded now in memory to the end of the process, even once its
// users close it. A graphics driver that is unloaded at exit takes with it the only pointers to
// what it allocated, and LeakSanitizer, looking after that, would report that memory as leaked
// from an unknown place. Nothing changes where libraries are never unloaded.
void keepLoadedLibrariesResident();
