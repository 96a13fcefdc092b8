# 64-bit Windows (the Wine test bench: this machine's Wine runs only 64-bit programs).
set(MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
