"""What kelvara prints, spelled out once for the Python suites (the C++ ones
have tests/support/ExpectedLines.h, the shell ones tests/support/expected.sh):
each line exactly as the tool writes it, its misspellings ("Managment",
"sucessfuly") and its "\\r\\n" line ends included. A run on Linux reports no
CMM, ICM off and no profile."""

BANNER = "This is Color Managment utility for Store/Set Color Device Gamma Ramp \r\n"
END = " END \r\n"
ICM_OFF = "ICM mode = OFF \r\n"
GOT_RAMP = "Get Gamma Ramp - ok \r\n"
WROTE_FILE = "Write file - OK!\r\n"
# A load ends with the report's ICM line again.
SET_OK = "set - OK!\r\n GammaRamp file sucessfuly store to device!\r\n"
HELD = "Gamma Ramp held until Ctrl+C or SIGTERM: the display keeps it only while Kelvara runs \r\n"
# On standard error, once, when a run that stays drops lines its output cannot take at once.
LEFT_OUT = ("kelvara: the output could not take every line at once: lines were left out, and the "
            "Gamma Ramp is kept all the same\n")
# Stamped lines of a hold or a watch, after their time stamp.
NO_LONGER_HELD = "Gamma Ramp no longer held: the display took it away!"
SERVER_GONE = "Display server gone: the Gamma Ramp can be kept no longer!"


# /INSTALL and /UNINSTALL.
NO_LOADER = "Profile not installed: no loader here would apply it at sign-in!\r\n"
NOT_INSTALLED = "Could not install the profile!\r\n"
NOT_UNINSTALLED = "Could not uninstall the profile!\r\n"


def installed_line(profile):
    return "Installed profile: %s \r\n" % profile


def uninstalled_line(profile):
    return "Uninstalled profile: %s \r\n" % profile


def default_profile_line(profile):
    return "Default profile: %s \r\n" % profile


def no_loader_keep(reason):
    """Standard error after NO_LOADER: the reason, and the way that keeps the calibration instead."""
    return error_line(reason + ". /KEEP keeps the calibration instead, started at every sign-in by the user unit: "
                               "systemctl --user enable --now kelvara-keep.service")


def profile_line(profile):
    return "Current profile: %s \r\n" % profile


def head(word, file_name, monitor=None):
    """Everything a run prints before its transfer; a chosen monitor's line follows the file line."""
    return (BANNER + " new used: '%s' argument \r\n" % word + "Used file: %s \r\n" % file_name +
            ("Used monitor: %s \r\n" % monitor if monitor else "") + ICM_OFF + profile_line("(null)"))


def listing(red, green, blue):
    """The ramp table: two headings, then a row "i: R - G - B " for each input level."""
    return (" GammaRamp Table:\r\n N: R - G - B \r\n" +
            "".join("%d: %d - %d - %d \r\n" % (i, red[i], green[i], blue[i]) for i in range(256)))


def held_lines(word, file_name, red, green, blue, monitor=None):
    """A load that holds the ramp, up to the line that says so."""
    return head(word, file_name, monitor) + SET_OK + ICM_OFF + listing(red, green, blue) + END + HELD


def saved_lines(file_name, red, green, blue, monitor=None):
    return head("/WRITE", file_name, monitor) + GOT_RAMP + WROTE_FILE + listing(red, green, blue) + END


def monitors_lines(*rows):
    """/MONITORS: a row "N: NAME GEOMETRY gamma SIZE [primary] " for each monitor."""
    return BANNER + "".join(row + " \r\n" for row in rows) + END


def error_line(text):
    """A line on standard error."""
    return "kelvara: " + text + "\n"
