# The Windows build: Kelvara.exe on the Win32 calls.

# MSVC's runtime is linked in as well, so that Kelvara.exe is one file
# whichever compiler made it.
set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
set_property(TARGET kelvara_core PROPERTY MSVC_RUNTIME_LIBRARY "${CMAKE_MSVC_RUNTIME_LIBRARY}")

add_library(kelvara_win32 OBJECT
  src/common/NarrowTextWin32.cpp
  src/ramp/FileCallsWin32.cpp
  src/ramp/ProfileCallsWin32.cpp
  src/driver/WaitCallsWin32.cpp)
target_compile_definitions(kelvara_win32 PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX)
add_subdirectory(src/display/win32)
target_link_libraries(kelvara_win32 PUBLIC kelvara_core kelvara_display_win32)

# One file that runs on any Windows: MinGW's runtime is linked in, and
# -municode makes its startup call wmain.
function(kelvara_windows_program target)
  if(MINGW)
    target_link_options(${target} PRIVATE -municode -static)
  endif()
endfunction()

add_executable(Kelvara src/driver/MainWin32.cpp)
target_link_libraries(Kelvara PRIVATE kelvara_win32)
kelvara_windows_program(Kelvara)

# Programs that the Wine tests of the Linux build run beside Kelvara.exe.
include(CTest)
if(BUILD_TESTING)
  add_executable(HoldFile tests/wine/HoldFile.cpp)
  kelvara_windows_program(HoldFile)
  add_executable(PrimaryDeviceGamma tests/wine/PrimaryDeviceGamma.cpp)
  target_link_libraries(PrimaryDeviceGamma PRIVATE kelvara_win32)
  kelvara_windows_program(PrimaryDeviceGamma)
  add_executable(DisplayDevices tests/wine/DisplayDevices.cpp)
  target_link_libraries(DisplayDevices PRIVATE kelvara_win32)
  kelvara_windows_program(DisplayDevices)
  add_executable(WaitForStop tests/wine/WaitForStop.cpp)
  target_link_libraries(WaitForStop PRIVATE kelvara_win32)
  kelvara_windows_program(WaitForStop)
  add_executable(ChangeMode tests/wine/ChangeMode.cpp)
  kelvara_windows_program(ChangeMode)
  # The Win32 layer's display events, refusal facts, calibration management, profile of each
  # colour mode and association in the list of a mode, each alone.
  foreach(helper DisplayEvents RefusalFacts CalibrationManagement ModeProfile DisplayAssociation)
    add_executable(${helper} tests/wine/${helper}.cpp)
    target_link_libraries(${helper} PRIVATE kelvara_win32)
    kelvara_windows_program(${helper})
  endforeach()
endif()
