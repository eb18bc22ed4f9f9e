# Run by `cmake --install`: the systemd user units and the XDG autostart
# entry, made from their templates in scripts/ with the installed tool's
# path. Takes KELVARA_SOURCE_DIR, KELVARA_STAGE_DIR, KELVARA_BINDIR and
# KELVARA_DATADIR (GNUInstallDirs' folders, relative to the prefix or absolute).

# A folder under the prefix, or the absolute one given.
function(kelvara_installed_path folder out)
  if(IS_ABSOLUTE "${folder}")
    set(${out} "${folder}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
  endif()
endfunction()

# The tool's path as the first word of a unit's ExecStart: systemd reads \ as
# an escape, % as a specifier and $ as a variable, and splits at spaces.
function(kelvara_unit_word path out)
  string(REPLACE "\\" "\\\\" word "${path}")
  string(REPLACE "\"" "\\\"" word "${word}")
  string(REPLACE "%" "%%" word "${word}")
  string(REPLACE "$" "$$" word "${word}")
  if(word MATCHES "[ \t']")
    set(word "\"${word}\"")
  endif()
  set(${out} "${word}" PARENT_SCOPE)
endfunction()

# The autostart entry's Exec: an Exec line expands no ~, so sh runs the tool
# from the home folder (cd). The tool's path is quoted for sh; the script is
# one argument of the Exec line (\ " ` $ escaped, in double quotes), which as
# a string value of the entry has its \ doubled, and its % doubled as no
# field code. systemd's generator, which GNOME and Plasma start entries with,
# does not take \$ and \` back (systemd 252): the script needs neither.
function(kelvara_autostart_exec tool out)
  string(REPLACE "'" "'\\''" quoted "${tool}")
  set(script "cd && exec '${quoted}' /KEEP .config/kelvara/day.dat")
  foreach(special "\\" "\"" "`" "$")
    string(REPLACE "${special}" "\\${special}" script "${script}")
  endforeach()
  string(REPLACE "\\" "\\\\" script "${script}")
  string(REPLACE "%" "%%" script "${script}")
  set(${out} "sh -c \"${script}\"" PARENT_SCOPE)
endfunction()

# Installs of one build into other places may run at once (the tests run
# several): each makes its files in a folder of its own, as configure_file's
# temporary files would otherwise be taken from under each other.
string(MD5 stage "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(KELVARA_STAGE_DIR "${KELVARA_STAGE_DIR}/${stage}")

kelvara_installed_path("${KELVARA_BINDIR}" bin)
set(tool "${bin}/kelvara")
if(tool MATCHES "[\n\r]")
  message(FATAL_ERROR "The tool's path holds a line break, which no unit or desktop entry can name: ${tool}")
endif()

kelvara_unit_word("${tool}" KELVARA_TOOL)
configure_file("${KELVARA_SOURCE_DIR}/scripts/kelvara-keep.service.in" "${KELVARA_STAGE_DIR}/kelvara-keep.service"
               @ONLY)
configure_file("${KELVARA_SOURCE_DIR}/scripts/kelvara-keep@.service.in" "${KELVARA_STAGE_DIR}/kelvara-keep@.service"
               @ONLY)
# systemctl --user finds a package's units in /usr/lib/systemd/user and
# /usr/local/lib/systemd/user, a user's own in ~/.local/share/systemd/user:
# under any other prefix they go to share.
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
  set(units lib/systemd/user)
else()
  set(units share/systemd/user)
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${units}" TYPE FILE
     FILES "${KELVARA_STAGE_DIR}/kelvara-keep.service" "${KELVARA_STAGE_DIR}/kelvara-keep@.service")

# Not in an autostart folder: a copy in ~/.config/autostart starts it for that user alone.
kelvara_autostart_exec("${tool}" KELVARA_AUTOSTART_EXEC)
string(REPLACE "\\" "\\\\" KELVARA_TRY_EXEC "${tool}")
kelvara_installed_path("${KELVARA_DATADIR}" data)
set(KELVARA_AUTOSTART_FILE "${data}/kelvara/kelvara-keep.desktop")
configure_file("${KELVARA_SOURCE_DIR}/scripts/kelvara-keep.desktop.in" "${KELVARA_STAGE_DIR}/kelvara-keep.desktop"
               @ONLY)
file(INSTALL DESTINATION "${data}/kelvara" TYPE FILE FILES "${KELVARA_STAGE_DIR}/kelvara-keep.desktop")
