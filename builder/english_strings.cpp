#include "builder/english_strings.h"

#include "format/string_ids.h"

#include <array>

namespace tbuild {
namespace {

using namespace std::string_view_literals;

constexpr std::array kEnglish = {
    /* 0 window title */ "<product> Setup"sv,
    /* 1 greeting */
    "Welcome to the setup of <product>.\r\n\r\nThis program installs <product> on your "
    "computer. Close all other programs before you continue.\r\n\r\nClick Next to continue "
    "or Cancel to quit."sv,
    /* 2 previous installation caption */ "Previous Installation Found"sv,
    /* 3 installed, not compared */ "<product> is already installed in this folder:"sv,
    /* 4 same version installed */ "This version of <product> is already installed in this folder:"sv,
    /* 5 older version installed */ "An older version of <product> is installed in this folder:"sv,
    /* 6 newer version installed */ "A newer version of <product> is installed in this folder:"sv,
    /* 7 */ "Do you want to install <product> into this folder?"sv,
    /* 8 status */ "Preparing to copy files..."sv,
    /* 9 must uninstall */
    "A previous version of <product> must be uninstalled before this version can be "
    "installed."sv,
    /* 10 uninstall error summary */ "<product> could not be removed completely:\r\n\r\n%s"sv,
    /* 11 choose folder */
    "Setup will install <product> in the following folder. To install it in a different "
    "folder, type its name or click Browse."sv,
    /* 12 prerequisite missing */
    "<product> requires %s, which is not installed. Install it first, then run this setup "
    "again."sv,
    /* 13 corrupt installer */
    "This installation program is corrupt.  This is usually caused by a faulty download, but "
    "it can also be caused by a virus on your computer.  The installation cannot proceed.\r\n\r\n"
    "Delete the corrupted installer (to prevent caching), then re-download it.  If the problem "
    "persists, check your system for viruses.\r\n\r\nError code: %d"sv,
    /* 14 invalid folder */ "The folder name is not valid:"sv,
    /* 15 uninstall complete caption */ "Uninstall Complete"sv,
    /* 16 drive unavailable */ "Drive %c: is not available."sv,
    /* 17 drive root */ "Setup cannot install into the root of a drive. Choose a folder."sv,
    /* 18 program files folder */ "Setup cannot install into %s itself. Choose a folder below it."sv,
    /* 19 free space */
    "The installation needs %s, but drive %c: has only %s free.\r\n\r\nDo you want to "
    "continue anyway?"sv,
    /* 20 warning caption */ "<product> Setup"sv,
    /* 21 error caption */ "Error"sv,
    /* 22 folder exists */ "The folder %s already exists.\r\n\r\nDo you want to install into it?"sv,
    /* 23 folder missing */ "The folder %s does not exist.\r\n\r\nDo you want to create it?"sv,
    /* 24 choose folder title */ "Choose Installation Folder"sv,
    /* 25 folder not created */ "The folder could not be created:"sv,
    /* 26 */ ""sv,
    /* 27 password label */ "Password:"sv,
    /* 28 cancel question */ "Do you want to stop the installation?"sv,
    /* 29 status */ "Unpacking..."sv,
    /* 30 non-ASCII folder */
    "The installation folder may contain plain ASCII characters only. Choose another folder."sv,
    /* 31 write failure heading */ "Could not write"sv,
    /* 32 status */ "Updating the search path..."sv,
    /* 33 uninstaller shortcut */ "Uninstall <product>"sv,
    /* 34 uninstall complete */ "<product> has been removed from your computer."sv,
    /* 35 shared file caption */ "Remove Shared File"sv,
    /* 36 status */ "Installation complete."sv,
    /* 37 restart */
    "Your computer must be restarted to complete the installation of <product>.\r\n\r\n"
    "Do you want to restart now?"sv,
    /* 38 shortcut without a name */ "%s"sv,
    /* 39 progress text */ "Please wait while <product> is installed."sv,
    /* 40 errors */
    "The installation ended with errors. The details are in %s.\r\n\r\nDo you want to view "
    "them now?"sv,
    /* 41 errors caption */ "Installation Errors"sv,
    /* 42 finish text */ "<product> has been installed on your computer."sv,
    /* 43 finish title */ "Installation Complete"sv,
    /* 44 licence title */ "License Agreement"sv,
    /* 45 licence accept */ "I &Agree"sv,
    /* 46 licence decline */ "&Decline"sv,
    /* 47 licence text */
    "Please read the following license agreement. Click I Agree to accept it and continue."sv,
    /* 48 */ "&Next >"sv,
    /* 49 */ "Cancel"sv,
    /* 50 read-me title */ "Read Me"sv,
    /* 51 read-me text */ "Please read the following information before you continue."sv,
    /* 52 */ "&Browse..."sv,
    /* 53 uninstall confirmation */
    "Do you want to remove <product> and all of its components from your computer?"sv,
    /* 54 progress title, status */ "Installing <product>..."sv,
    /* 55 uninstaller caption */ "Uninstall <product>"sv,
    /* 56 font question */ "Do you want to remove the font %s?"sv,
    /* 57 font caption */ "Remove Font"sv,
    /* 58 undeletable file */ "Could not delete"sv,
    /* 59 shared file question */
    "The shared file %s is no longer used by any program.\r\n\r\nDo you want to delete it?"sv,
    /* 60 */ ""sv,
    /* 61 excluded system */ "<product> cannot be installed on %s."sv,
    /* 62 status */ "Checking the installation data..."sv,
    /* 63 extra licence page: none */ ""sv,
    /* 64 extra read-me page: none */ ""sv,
    /* 65 installer caption */ "<product> Setup"sv,
    /* 66 network folder */
    "Setup cannot install into a network folder. Choose a folder on a local drive."sv,
    /* 67 status */ "Removing fonts..."sv,
    /* 68 status */ "Removing shared files..."sv,
    /* 69 status */ "Removing registry entries..."sv,
    /* 70 status */ "Removing file associations..."sv,
    /* 71 uninstall progress text */ "Please wait while <product> is removed."sv,
    /* 72 installed version too old */
    "The installed version of <product> is too old to be updated by this setup.\r\n\r\n"
    "Do you want to continue anyway?"sv,
    /* 73 folder name unusable */ "The folder name %s cannot be used."sv,
    /* 74 restart after removal */
    "Your computer must be restarted to complete the removal of <product>.\r\n\r\n"
    "Do you want to restart now?"sv,
    /* 75 password caption */ "Password"sv,
    /* 76 password text */
    "This installation is protected by a password. Enter the password to continue."sv,
    /* 77 status template */ "Registering <file>..."sv,
    /* 78 status */ "Writing registry entries..."sv,
    /* 79 */ "&Yes"sv,
    /* 80 */ "&No"sv,
    /* 81 bitness */ "<product> requires a %d-bit version of Windows."sv,
    /* 82 language text */ "Choose the language of the installation:"sv,
    /* 83 finish: open file 1 */ "Open the documentation"sv,
    /* 84 finish: launch */ "Launch <product>"sv,
    /* 85 finish: log */ "View the installation log"sv,
    /* 86 log shortcut */ "Installation Log"sv,
    /* 87 finish: open file 2 */ "Open the release notes"sv,
    /* 88 start menu text */ "Choose the Start menu folder for the shortcuts of <product>:"sv,
    /* 89 start menu title */ "Choose Start Menu Folder"sv,
    /* 90 */ "&Install"sv,
    /* 91 single instance */
    "Another installation is already running. Wait until it has finished, then try again."sv,
    /* 92 */ "Space required:"sv,
    /* 93 */ "Space available:"sv,
    /* 94 language title */ "Select Language"sv,
    /* 95 */ "&Finish"sv,
    /* 96 drive unusable */ "Drive %c: does not exist or cannot be written to."sv,
    /* 97 status */ "Creating a system restore point..."sv,
    /* 98 cancelled */ "The installation has been cancelled."sv,
    /* 99 close program (installer) */ "%s is running. Close it, then click Retry to continue."sv,
    /* 100 */ "&Retry"sv,
    /* 101 cancelled (uninstaller) */ "The removal has been cancelled."sv,
    /* 102 wrong password */ "The password is not correct."sv,
    /* 103 greeting subtitle */ "Welcome"sv,
    /* 104 */ "&Uninstall"sv,
    /* 105 greeting link */ "Visit the <a>web site of <product></a>."sv,
    /* 106 no downgrade */
    "This version of <product> cannot replace the installed one: versions older than %s "
    "cannot be installed over it."sv,
    /* 107 close program (uninstaller) */ "%s is running. Close it, then click Retry to continue."sv,
    /* 108 status */ "Removing installer packages..."sv,
    /* 109 support offer */
    "Before you remove <product>: if you had a problem with it, our support team will be glad "
    "to help."sv,
    /* 110 support offer title, accept */ "Get Help"sv,
    /* 111 cancel caption */ "Cancelled"sv,
    /* 112 prerequisite too old */
    "<product> requires version %s or later of %s. Update it first, then run this setup "
    "again."sv,
    /* 113 status */ "Preparing the installation..."sv,
};

}  // namespace

// One text for every string id, in id order.
static_assert(kEnglish.size() == tformat::kStrStatusPreparing + 1);

std::span<const std::string_view> EnglishStrings() { return kEnglish; }

}  // namespace tbuild
