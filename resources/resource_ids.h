#pragma once
// Identifiers shared by the resource script and the code that uses its resources.

#define IDR_MAINFRAME 128

// The main window.
#define IDD_SETUP_DIALOG 102
#define IDC_LOGO_FRAME 1000
#define IDC_STATUS_TEXT 1001
#define IDC_BTN_INSTALL 1002
#define IDC_BTN_CANCEL 1003
#define IDC_BTN_UNINSTALL 1004
#define IDC_BTN_FINISH 1005
#define IDC_PROGRESS 1009

// The download window.
#define IDD_DOWNLOAD_DIALOG 139
#define IDC_DOWNLOAD_TEXT 1010

// The package the executable carries.
#define IDR_PACKAGE_TYPE 256
#define IDR_PACKAGE 170
