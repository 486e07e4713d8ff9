// Identifiers of the application's resources and of the controls of its dialog.
#pragma once

#define IDD_MAIN_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_BOOLEAN 1001
#define IDC_STRING 1002
#define IDC_INTEGER 1003
#define IDC_READ 1004
#define IDC_WRITE 1005
