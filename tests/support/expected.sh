# What kelvara prints, spelled out once for every shell suite (the C++ suites
# have ExpectedLines.h, the Python ones tests/gnome/expected.py): each line
# exactly as the tool writes it, its misspellings ("Managment", "commnad",
# "sucessfuly") and its "\r\n" line ends included. Source it from bash.
#
# A run on Linux reports no CMM, ICM off and no profile; a platform whose
# report differs (Wine's SelectCMM answers 1) sets $report after sourcing.
# Standard error's lines end in $error_end: a bare line feed, "\r\n" where
# standard error is in text mode (Windows).
# shellcheck shell=bash disable=SC2034 # the suites that source it use these

crlf=$'\r\n'
banner="This is Color Managment utility for Store/Set Color Device Gamma Ramp $crlf"
usage=" >Kelvara.exe command [Dumpfilename.ext] $crlf"
usage+="command - For saving GammaRamp DAC table: type /WRITE in commnad string $crlf"
usage+=" for load GammaRamp table: type /SET $crlf"
end=" END $crlf"
help_lines=" /WRITE [dumpfile]   save the screen's Gamma Ramp (default file: ClorsRamp.dat)$crlf"
help_lines+=" /SET [dumpfile]     load a dump, or an ICC profile's or .cal file's curves$crlf"
help_lines+=" /MONITORS           list the monitors that show a picture, numbered$crlf"
help_lines+=" /CHECK [dumpfile]   compare the screen's ramp with the file; status 2: differs$crlf"
help_lines+=" /RESET              load the linear Gamma Ramp$crlf"
help_lines+=" /KEEP [dumpfile]    load the file and load it again whenever the ramp changes$crlf"
help_lines+=" /EXPORT [dumpfile]  write the file's curves as an ICC display profile to /TO:$crlf"
help_lines+=" /INSTALL [dumpfile] make its profile the monitor's default, loaded at every sign-in$crlf"
help_lines+=" /UNINSTALL          end /INSTALL's profile: the earlier default is back$crlf"
help_lines+=" /MONITOR:which      use that monitor: its number or name in the /MONITORS list$crlf"
help_lines+=" /EVERY:seconds      how often /KEEP looks: 0.1 to 3600 seconds (2 without it)$crlf"
help_lines+=" /TO:name.icc        the profile file that /EXPORT writes$crlf"
help_lines+=" /MHC2               /EXPORT: the Advanced Color form, with Windows' MHC2 tag$crlf"
help_lines+=" /QUIET              print only the lines that say what was done$crlf"
help_lines+=" /JSON               /MONITORS and /CHECK: print one JSON document$crlf"
help_lines+=" /? /HELP -h --help  print this help$crlf"
help_lines+=" /VERSION --version  print the version$crlf"
# /VERSION's line after the banner is "Kelvara VERSION", then this when the
# build was made from a checkout: an extended regular expression.
revision_pattern=' \(git [0-9a-f]{7,}(-dirty)?\)'

icm_off="ICM mode = OFF $crlf"
report="${icm_off}Current profile: (null) $crlf"
cmm_used="CMM used!$crlf"

got="Get Gamma Ramp - ok $crlf"
wrote="Write file - OK!$crlf"
saved="$got$wrote"
# A load ends with the report's ICM line again.
set_ok="set - OK!$crlf GammaRamp file sucessfuly store to device!$crlf"
loaded="$set_ok$icm_off"
set_refused="Could not set Gamma Ramp to device!$crlf"
agrees="Gamma Ramp of device agrees with file, each entry within 257 $crlf"
not_a_dump="Not a GammaRamp dump file: it must hold exactly 1536 bytes!$crlf"
not_regular="Not a regular file: a dump file cannot be a folder, a device, a pipe or a socket!$crlf"
# /EXPORT's refusals of a missing /TO: and of a profile file that is no regular file.
no_profile_file="Option /TO: is missing: /EXPORT writes the profile to the file it names!$crlf"
profile_not_regular="Not a regular file: a profile file cannot be a folder, a device, a pipe or a socket!$crlf"

# /INSTALL and /UNINSTALL.
no_loader="Profile not installed: no loader here would apply it at sign-in!$crlf"
not_installed="Could not install the profile!$crlf"
nothing_of_kelvaras="No profile of Kelvara's is installed for this monitor!$crlf"
no_default_profile="Default profile: (none: linear ramp) $crlf"
# installed_line FILE, uninstalled_line FILE, default_profile_line FILE.
installed_line() {
  printf 'Installed profile: %s \r\n' "$1"
}
uninstalled_line() {
  printf 'Uninstalled profile: %s \r\n' "$1"
}
default_profile_line() {
  printf 'Default profile: %s \r\n' "$1"
}

# opening_lines WORD: the banner and the line of the command word.
opening_lines() {
  printf '%s' "$banner" " new used: '$1' argument $crlf"
}

# head_lines WORD FILE [MONITOR]: the lines up to the colour report; the line
# of a chosen monitor follows the file line.
head_lines() {
  opening_lines "$1"
  printf '%s' "Used file: $2 $crlf"
  [[ -z ${3:-} ]] || printf '%s' "Used monitor: $3 $crlf"
  printf '%s' "$report"
}

# export_lines FILE PROFILE [READ_LINE...]: an export up to its transfer: the
# file line, the profile's file line, and the line that says what was read
# when the command READ_LINE... prints one.
export_lines() {
  opening_lines /EXPORT
  printf '%s' "Used file: $1 $crlf" "Profile file: $2 $crlf"
  "${@:3}"
}

# listing FILE: the ramp table of a dump file, its rows read from the file's
# bytes (red, green then blue, 256 little-endian entries each).
listing() {
  local values i
  mapfile -t values < <(od -An -v --endian=little -tu2 -w2 "$1" | tr -d ' ')
  printf ' GammaRamp Table:\r\n N: R - G - B \r\n'
  for i in {0..255}; do
    printf '%d: %d - %d - %d \r\n' "$i" "${values[i]}" "${values[i + 256]}" "${values[i + 512]}"
  done
}

# saved_lines FILE DUMP [MONITOR]: a save to FILE of the ramp that DUMP holds.
saved_lines() {
  head_lines /WRITE "$1" "${3:-}"
  printf '%s' "$saved"
  listing "$2"
  printf '%s' "$end"
}

# loaded_lines WORD FILE DUMP [MONITOR]: a load (/SET, /KEEP, /RESET) of the ramp that DUMP holds.
loaded_lines() {
  head_lines "$1" "$2" "${4:-}"
  printf '%s' "$loaded"
  listing "$3"
  printf '%s' "$end"
}

# set_refused_lines FILE DUMP [MONITOR]: a load of the ramp that DUMP holds, which the display refused.
set_refused_lines() {
  head_lines /SET "$1" "${3:-}"
  printf '%s' "$set_refused$icm_off"
  listing "$2"
  printf '%s' "$end"
}

# write_error_lines FILE DUMP: a save whose write failed, the screen holding DUMP's ramp.
write_error_lines() {
  head_lines /WRITE "$1"
  printf '%sError write to file!\r\n' "$got"
  listing "$2"
  printf '%s' "$end"
}

# not_created_lines FILE ERROR: a save that could not create its file.
not_created_lines() {
  head_lines /WRITE "$1"
  printf '%sCould not create file (error %d)\n' "$got" "$2"
}

# not_opened_lines WORD FILE ERROR: a run that could not open the file to read.
not_opened_lines() {
  head_lines "$1" "$2"
  printf 'Could open read file (error %d)\n' "$3"
}

# not_regular_lines WORD FILE: a save or load of a name that is no regular file.
not_regular_lines() {
  head_lines "$1" "$2"
  [[ $1 != /WRITE ]] || printf '%s' "$got"
  printf '%s' "$not_regular"
}

# zero_plane_line PLANE: the refusal of a ramp whose PLANE (red, green, blue) is zero throughout.
zero_plane_line() {
  printf "The ramp's %s plane is zero from end to end: refused, that colour would go black!\r\n" "$1"
}

# What a load of a calibration says it read, or why it refused the file.
# vcgt_table_line ENTRIES, cal_file_line ROWS, calibration_refused_line REASON.
vcgt_table_line() {
  printf 'Read vcgt table: 3 channels, %d entries of 16 bits \r\n' "$1"
}
cal_file_line() {
  printf 'Read calibration file: %d rows \r\n' "$1"
}
calibration_refused_line() {
  printf 'Calibration refused: %s!\r\n' "$1"
}

# Standard error's lines: "kelvara: ", the text, $error_end.
error_end=$'\n'
held_cause="another program holds this file; try again once it has let go of it"
full_cause="the disk or your quota is full"
no_file_cause="no such file"
# error_line TEXT: a line of standard error.
error_line() {
  printf 'kelvara: %s%s' "$1" "$error_end"
}
# cause_line FILE CAUSE: why FILE could not be created, opened or written.
cause_line() {
  error_line "$1: $2"
}
# unknown_word_line WORD: the line of a command word that the tool does not know.
unknown_word_line() {
  error_line "unknown command word '$1': nothing saved or loaded; /? lists the commands"
}
# not_a_dump_cause_line FILE SIZE: why a file of SIZE bytes was refused.
not_a_dump_cause_line() {
  cause_line "$1" "$2 bytes, not a dump's 1536; ICC profiles with a vcgt tag and ArgyllCMS .cal files are taken as well"
}
