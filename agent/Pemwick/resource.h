// Resource and command numbers. Macros, because the resource compiler reads them too.
#pragma once

#define IDD_ABOUT 100
#define IDR_MAIN_FRAME 128
#define IDR_DOCUMENT 129

#define IDS_APPLICATION_TITLE 57344
#define IDS_IDLE 57345
#define IDS_CAPS_LOCK 59137
#define IDS_NUM_LOCK 59138
#define IDS_SCROLL_LOCK 59139

#define IDM_NEW 57600
#define IDM_OPEN 57601
#define IDM_CLOSE 57602
#define IDM_SAVE 57603
#define IDM_SAVE_AS 57604
#define IDM_PRINT_SETUP 57606
#define IDM_PRINT 57607
#define IDM_PRINT_PREVIEW 57609
#define IDM_COPY 57634
#define IDM_CUT 57635
#define IDM_PASTE 57637
#define IDM_UNDO 57643
#define IDM_NEW_WINDOW 57648
#define IDM_ARRANGE_ICONS 57649
#define IDM_CASCADE 57650
#define IDM_TILE 57651
#define IDM_ABOUT 57664
#define IDM_EXIT 57665
#define IDM_TOOLBAR 59392
#define IDM_STATUS_BAR 59393
