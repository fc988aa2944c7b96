#pragma once
// Resource ids shared by the program and its two language bundles
// (TRELVA_eng.rcc, TRELVA_jpn.rcc). A bundle holds, by these numbers: the
// string table (strings.json), the menus (menus.json), the accelerators
// (accel.json), the dialog templates (dialogs/<id>.ui, controls named by id)
// and the icons (icons/<id>.png).
//
// The numbers are part of the contract with the bundles and with project
// code written against them: never renumber. The argument kinds of every
// format string are listed once in resources/StringCatalog.cpp.
//
// No Qt here: the core (model/, engine/) includes this header for message ids.

// ---------------------------------------------------------------------------
// Dialog-box results and standard command ids (framework numbering)
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_FILE_PRINT_SETUP = 57606;
inline constexpr int ID_FILE_MRU_FILE1 = 57616;  // ... ID_FILE_MRU_FILE16 = 57631
inline constexpr int ID_FILE_MRU_LAST = 57631;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_EXCEL = 57638;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_WINDOW_NEXT = 57652;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_VIEW_STATUS_BAR = 59393;
inline constexpr int ID_SEPARATOR = 0;

// ---------------------------------------------------------------------------
// Document templates: menu, accelerators, icon and the document string of
// each id (seven fields separated by line feeds: window title, document name,
// new-file name, filter name, filter extension, file-type id, file-type name).
// The document name (field 1) is the same in every language.
inline constexpr int IDR_MAINFRAME = 101;     // main frame menu and the project template
inline constexpr int IDR_TRELVATYPE = 101;    // CTRELVADoc / CTRELVAFrame / CTRELVAView
inline constexpr int IDR_SPLDATA = 104;       // CSPLDataGraphDoc
inline constexpr int IDR_TARGETSPL = 105;     // CTargetSPLDoc
inline constexpr int IDR_PARTSSPL = 106;      // CPartsSPLGraphDoc
inline constexpr int IDR_TLDATA = 107;        // CTLDataGraphDoc
inline constexpr int IDR_ACDATA = 108;        // CACDataGraphDoc
inline constexpr int IDR_PARTSTLAC = 112;     // CPartsTlAcGraphDoc / CPartsTlAcGraphFrame
inline constexpr int IDR_MANUALTLAC = 113;    // CManualTlAcDoc
inline constexpr int IDR_ILDATA = 114;        // CILDataGraphDoc
inline constexpr int IDR_PCDATA = 115;        // CPCDataGraphDoc
inline constexpr int IDR_LWDATA = 116;        // CLWDataGraphDoc
inline constexpr int IDR_3DMODEL = 117;       // CTRELVA3DModelDoc
inline constexpr int IDR_PARTSTLDAMP = 118;   // CPartsTlAcGraphDoc / CPartsTlDampGraphFrame
inline constexpr int IDR_STTLDATA = 119;      // CStTlDataGraphDoc
inline constexpr int IDR_SIPDATA = 120;       // CSipDataGraphDoc
inline constexpr int IDR_PANELDATA = 121;     // CPanelDataGraphDoc

// ---------------------------------------------------------------------------
// Dialog templates (dialogs/<id>.ui)
inline constexpr int IDD_ABOUTBOX = 1425;
inline constexpr int IDD_TRELVA_FORM = 1427;          // project window form
inline constexpr int IDD_SELECTION_BAR = 1429;
inline constexpr int IDD_RESULT_BAR = 1430;
inline constexpr int IDD_HBXPROJECT_CONFIG = 1431;
inline constexpr int IDD_TARGETSPL_FORM = 1432;
inline constexpr int IDD_MSG_IMPORT = 1433;
inline constexpr int IDD_PROGRESS = 1434;
inline constexpr int IDD_PROJECT_CONFIG = 1435;
inline constexpr int IDD_PROJECT_FILE = 1436;         // start dialog
inline constexpr int IDD_SEL_CALC_PARTS = 1438;
inline constexpr int IDD_WEIGHT_CONFIG = 1439;
inline constexpr int IDD_SPL_SELECTION_BAR = 1440;
inline constexpr int IDD_PARTSSPL_BAR = 1441;
inline constexpr int IDD_WIZARD_BAR = 1442;
inline constexpr int IDD_MANUAL_BAR = 1443;
inline constexpr int IDD_WEIGHT_EDITOR = 1444;
inline constexpr int IDD_MOD_PARTS_LIST = 1445;
inline constexpr int IDD_TOTAL_RESULT = 1446;
inline constexpr int IDD_PARTSTLAC_BAR = 1447;
inline constexpr int IDD_3DMODEL_BAR = 1448;
inline constexpr int IDD_LW_BAR = 1449;
inline constexpr int IDD_SELECT_SUBSYSTEM = 5071;
inline constexpr int IDD_SET_PARTS_GROUP = 5130;
inline constexpr int IDD_ADD_PARTS_GROUP = 5131;
inline constexpr int IDD_WIZ_PARTS_WEIGHT = 5347;
inline constexpr int IDD_WIZ_SEL_ACST_TYPE = 5348;
inline constexpr int IDD_SELECT_MODEL = 24137;
inline constexpr int IDD_AVE_METHOD = 24159;
inline constexpr int IDD_REAL_IP_SETTING = 27015;
inline constexpr int IDD_PC_BAR = 27016;
inline constexpr int IDD_SEL_COMMON_PARTS_GROUP = 27017;
inline constexpr int IDD_SET_ADJ_OPTION = 27018;
inline constexpr int IDD_SEL_MANUAL_TLIL = 27019;
inline constexpr int IDD_SEL_TARGET_CAVITY = 27020;
inline constexpr int IDD_PARTSTLDAMP_BAR = 27021;

// ---------------------------------------------------------------------------
// Control ids used by the program's code
inline constexpr int IDC_INPLACE_EDITOR = 1000;  // in-place edit box / drop list of an edit list
inline constexpr int IDC_GRAPH = 1005;           // graph control of a graph view
inline constexpr int IDC_PROGRESS_BAR = 1118;    // progress window bar
inline constexpr int IDC_PROCESS_NAME = 1135;    // workflow bar / total result: process name
inline constexpr int IDC_TEXT1 = 51101;          // import message; progress status line 3
inline constexpr int IDC_TEXT2 = 51102;          // progress status line 2
inline constexpr int IDC_TEXT3 = 51103;          // progress status line 1 (shown whole)
inline constexpr int IDC_PROGRESS_TEXT_ITEM = IDC_TEXT3;   // CDlgProgress::SetText1
inline constexpr int IDC_PROGRESS_TEXT_STEP = IDC_TEXT2;   // CDlgProgress::SetText2
inline constexpr int IDC_PROGRESS_TEXT_PHASE = IDC_TEXT1;  // CDlgProgress::SetText3
inline constexpr int IDC_MSG_IMPORT_TEXT = IDC_TEXT1;      // CDlgMsgImport

// Controls of the result and editing windows' dialog bars (templates 1429,
// 1440, 1441, 1443, 1447, 1449, 27016, 27021; bar 1430 carries none the
// windows answer).
inline constexpr int IDC_BAND_FROM = 1108;        // band range: lower band (item data: band index)
inline constexpr int IDC_BAND_TO = 1109;          // band range: upper band (item data: band index)
inline constexpr int IDC_SPL_IPCONFIG = 1111;     // SPL bars: input-power configuration
inline constexpr int IDC_MANUAL_CAVITY = 1112;    // manual bar: cavity (item data: cavity index)
inline constexpr int IDC_MANUAL_STIN_PLATE = 1113;  // manual bar: ST(In) plate (item data: plate index)
inline constexpr int IDC_MANUAL_LEAK = 1115;      // manual bar: leak (item data: leak index)
inline constexpr int IDC_MANUAL_PARTS_GROUP = 1117;  // manual bar: parts group (item data: group index)
inline constexpr int IDC_TARGET_ALL_CONFIGS = 1122;  // target SPL form: difference to every configuration
inline constexpr int IDC_SPL_SEAT = 1123;         // SPL bars: HBX project by its seat
inline constexpr int IDC_SPL_CAVITY = 1125;       // SPL bars: cavity
inline constexpr int IDC_MANUAL_CALCULATE = 1130; // manual bar: Calculate (colour button)
inline constexpr int IDC_MANUAL_APPLY = 1131;     // manual bar: Apply (colour button)
inline constexpr int IDC_MANUAL_LEAK_LABEL = 1154;  // manual bar: hidden with the leak row
inline constexpr int IDC_TARGET_BUTTON = 1155;    // target SPL bar
inline constexpr int IDC_ROW_TL = 312;            // per-part and manual bars: TL (manual IL) row
inline constexpr int IDC_ROW_AC = 314;            // per-part and manual bars: AC row
inline constexpr int IDC_ROW_IL = 316;            // per-part bar: IL row
inline constexpr int IDC_ROW_LEAK = 331;          // per-part and manual bars: leak row
inline constexpr int IDC_ROW_MANUAL_PANEL_DLF = 332;  // manual bar: panel dissipation row
inline constexpr int IDC_ROW_MANUAL_SIP_DLF = 333;    // manual bar: ST(In) dissipation row
inline constexpr int IDC_ROW_STTL = 1195;         // per-part TL/damping and manual bars: ST(In)-panel TL row
inline constexpr int IDC_ROW_SIP_DLF = 1196;      // per-part TL/damping bar: ST(In) dissipation row
inline constexpr int IDC_ROW_PANEL_DLF = 1197;    // per-part TL/damping bar: panel dissipation row
inline constexpr int IDC_AVE_METHOD = 27034;      // power contribution and per-part SPL bars: averaging method
inline constexpr int IDC_TARGET_CAVITIES = 51601; // target cavity choice: check list
inline constexpr int IDC_LEAK_WIDTH = 51701;      // leak bar: show leak widths
inline constexpr int IDC_LEAK_TL = 51702;         // leak bar: show leak TL

// ---------------------------------------------------------------------------
// Icons (icons/<id>.png)
inline constexpr int IDR_ICON_APP = 101;
inline constexpr int IDI_SAVE = 1240;     // save / export to a workbook
inline constexpr int IDI_ADD = 1241;
inline constexpr int IDI_DELETE = 1243;
inline constexpr int IDI_NEW = 1244;
inline constexpr int IDI_OPEN = 1245;     // open / import from a workbook
inline constexpr int IDI_BROWSE = 1246;
inline constexpr int IDI_EDIT = 1247;
inline constexpr int IDI_UNDO = 1248;

// ---------------------------------------------------------------------------
// Commands of the program
inline constexpr int ID_LANGUAGE_ENGLISH = 301;
inline constexpr int ID_LANGUAGE_JAPANESE = 302;
inline constexpr int ID_SPL_DATA = 315;
inline constexpr int ID_PARTS_SPL = 317;
inline constexpr int ID_PARTS_WEIGHT = 319;
inline constexpr int ID_MODIFY_PARTS_LIST = 323;
inline constexpr int ID_CHECK_LATEST_VERSION = 325;
inline constexpr int ID_PARTS_TLAC = 326;
inline constexpr int ID_AUTO_CHECK_LATEST_VERSION = 327;
inline constexpr int ID_OPEN_HISTORY_PAGE = 328;
inline constexpr int ID_3DMODEL = 330;

// ---------------------------------------------------------------------------
// Strings: the application and framework texts
inline constexpr int IDP_OLE_INIT_FAILED = 100;
inline constexpr int AFX_IDS_APP_TITLE = 57344;
inline constexpr int AFX_IDS_IDLEMESSAGE = 57345;
inline constexpr int AFX_IDS_OPENFILE = 61440;
inline constexpr int AFX_IDS_SAVEFILE = 61441;
inline constexpr int AFX_IDS_ALLFILTER = 61442;
inline constexpr int AFX_IDS_UNTITLED = 61443;
inline constexpr int AFX_IDP_ASK_TO_SAVE = 61444;        // %s: document title
inline constexpr int AFX_IDP_FAILED_TO_OPEN_DOC = 61445; // %s: path
inline constexpr int AFX_IDP_FAILED_TO_SAVE_DOC = 61446; // %s: path
inline constexpr int AFX_IDP_FILE_NOT_FOUND = 61447;     // %s: path
inline constexpr int AFX_IDP_COMMAND_FAILURE = 61448;    // %s: description

// Strings: messages, titles and column headings
inline constexpr int IDS_COPY_WORKING_COPY_FAILED = 2100;  // %s source, %s working copy
inline constexpr int IDS_OPEN_HBXPROJECT_FAILED = 2101;    // %s path
inline constexpr int IDS_HBXPROJECT_NAME_USED = 2102;      // %s path
inline constexpr int IDS_IPFILE_NOT_FOUND = 2103;          // %s path
inline constexpr int IDS_PRODUCT_VERSION_OLD = 2105;       // %s product, %s found, %s required
inline constexpr int IDS_PROGRESS_TITLE = 2106;            // six integers: rem h, rem m, 0, el h, el m, 0
inline constexpr int IDS_SEAT_LOCATION_USED = 2108;        // %s seat-location name
inline constexpr int IDS_SEAT_ALL = 2109;
inline constexpr int IDS_TOTAL_MODE_PROJECT = 2110;
inline constexpr int IDS_CLIPBOARD_UNAVAILABLE = 2114;
inline constexpr int IDS_COLUMN_CAVITY = 2115;
inline constexpr int IDS_CONFIRM_DELETE_ROWS = 2116;
inline constexpr int IDS_COLUMN_HBXPROJECT_FILE = 2117;
inline constexpr int IDS_SEAT_DRIVER = 2118;
inline constexpr int IDS_NO_HBXPROJECT = 2119;
inline constexpr int IDS_NO_IPFILE = 2120;
inline constexpr int IDS_NO_SEAT_LOCATION = 2121;
inline constexpr int IDS_NO_TARGET_CAVITY = 2122;
inline constexpr int IDS_NO_USER_SEAT_NAME = 2123;
inline constexpr int IDS_COPIED_TO_CLIPBOARD = 2124;
inline constexpr int IDS_HBX_NOT_STARTED = 2125;
inline constexpr int IDS_COLUMN_FILE_NAME = 2126;
inline constexpr int IDS_FILTER_HBXPROJECT = 2127;
inline constexpr int IDS_FILTER_IPFILE = 2128;
inline constexpr int IDS_COLUMN_FOLDER = 2129;
inline constexpr int IDS_COLUMN_BAND = 2130;
inline constexpr int IDS_SEAT_FRONT = 2133;
inline constexpr int IDS_GRID_CHARSET = 2136;              // a number: the grid font's character set
inline constexpr int IDS_GRID_FONT_FACE = 2137;
inline constexpr int IDS_STATUS_CURRENT = 2138;
inline constexpr int IDS_COLUMN_INPUT_POWER = 2139;
inline constexpr int IDS_COLUMN_IPFILE = 2140;
inline constexpr int IDS_INVALID_WEIGHT = 2141;
inline constexpr int IDS_COLUMN_PARTS_GROUP = 2145;
inline constexpr int IDS_COLUMN_GROUP_NAME = 2146;
inline constexpr int IDS_COLUMN_GROUP_ID = 2147;
inline constexpr int IDS_SEAT_PASSENGER = 2148;
inline constexpr int IDS_CANCELLED = 2149;
inline constexpr int IDS_CANCELLING = 2150;
inline constexpr int IDS_OPERATION_FAILED = 2151;
inline constexpr int IDS_OPERATION_COMPLETED = 2152;
inline constexpr int IDS_SEAT_REAR = 2153;
inline constexpr int IDS_COLUMN_PLATE = 2154;
inline constexpr int IDS_COLUMN_HBXPROJECT = 2156;
inline constexpr int IDS_TITLE_SELECT_HBXPROJECT = 2157;
inline constexpr int IDS_TITLE_SELECT_IPFILES = 2158;
inline constexpr int IDS_STATUS_NOT_CALCULATED = 2159;
inline constexpr int IDS_COLUMN_WEIGHT = 2160;
inline constexpr int IDS_STATUS_CALCULATED = 2161;
inline constexpr int IDS_COLUMN_PROCESS = 2162;
inline constexpr int IDS_COLUMN_SPL_CHANGE = 2163;
inline constexpr int IDS_COLUMN_STATUS = 2164;
inline constexpr int IDS_ASK_APPLY = 2167;
inline constexpr int IDS_CONFIRM_CALCULATE = 2168;         // %s process name
inline constexpr int IDS_NO_GROUP_CHECKED = 2169;
inline constexpr int IDS_FILTER_EXCEL = 2170;
inline constexpr int IDS_EXCEL_UNAVAILABLE = 2171;
inline constexpr int IDS_EXCEL_OPEN_FAILED = 2172;         // %s path
inline constexpr int IDS_ASK_EDIT_LIMITS = 2173;
inline constexpr int IDS_NEWER_VERSION = 2174;
inline constexpr int IDS_UP_TO_DATE = 2175;
inline constexpr int IDS_NO_VERSION_ANSWER = 2176;
inline constexpr int IDS_COLUMN_INPUT_KIND1 = 2177;
inline constexpr int IDS_COLUMN_INPUT_KIND2 = 2178;
inline constexpr int IDS_COLUMN_INPUT_KIND3 = 2179;
inline constexpr int IDS_CONFIRM_DELETE_PROCESS = 2180;    // %s process name
inline constexpr int IDS_COLUMN_COMMENT = 2181;
inline constexpr int IDS_CONFIRM_DELETE_GROUP = 2182;      // %s group name
inline constexpr int IDS_GROUP_NAME_USED = 2183;           // %s group name
inline constexpr int IDS_CONFIRM_REMOVE_MEMBER = 2184;     // %s plate name
inline constexpr int IDS_PLATE_MOVED = 2185;               // %s plate, %s from group, %s to group
inline constexpr int IDS_CONFIRM_EXPORT_MODELS = 2186;     // %s process name
inline constexpr int IDS_FILTER_TEXT = 2187;
inline constexpr int IDS_CONFIRM_RECONFIGURE = 2188;
inline constexpr int IDS_EXCEL_EDIT_FINISHED = 2189;
inline constexpr int IDS_TLLIMIT_FROM_IL_FAILED = 2190;
inline constexpr int IDS_LIMITS_READ_FAILED = 2191;
inline constexpr int IDS_TITLE_PARTS_WEIGHT = 2192;
inline constexpr int IDS_TITLE_LEAK_WEIGHT = 2193;
inline constexpr int IDS_TITLE_TARGET_CAVITY_WEIGHT = 2194;
inline constexpr int IDS_3DMODEL_FAILED = 2195;
inline constexpr int IDS_ASK_IMPORT_3DMODEL = 2196;
inline constexpr int IDS_GROUP_NAME_DUPLICATE = 2197;
inline constexpr int IDS_COLUMN_CONNECTED_PLATE = 2198;
inline constexpr int IDS_TITLE_ST_PARTS_WEIGHT = 2199;
inline constexpr int IDS_WORKBOOK_NOT_SAVED = 2231;
inline constexpr int IDS_SHEET_NAME_REFUSED = 2232;      // %s sheet name
inline constexpr int IDS_WORKBOOK_LOCATION = 2240;       // %s path of the exported workbook
inline constexpr int IDS_OPEN_WORKBOOK_YOURSELF = 2241;
inline constexpr int IDS_ASK_REPLACE_FILE = 2242;        // %s path
inline constexpr int IDS_TITLE_AVE_METHOD = 2300;
inline constexpr int IDS_MIRROR_LEFT_RIGHT = 2301;
inline constexpr int IDS_LIMIT_NOT_A_NUMBER = 2320;     // %s sheet, %s cell, %s text
inline constexpr int IDS_LIMIT_LOWER_ABOVE_UPPER = 2340; // %s sheet, %s cell, %s text
inline constexpr int IDS_LIMIT_NEGATIVE_LOSS = 2341;     // %s sheet, %s cell, %s text
inline constexpr int IDS_WEIGHT_NOT_A_NUMBER = 2342;     // %s sheet, %s cell, %s text
inline constexpr int IDS_SHEET_CELL_NOT_EXPORTED = 2343; // %s sheet, %s cell, %s found, %s exported
inline constexpr int IDS_SHEET_RENAMED = 2344;           // %s missing sheet, %s unknown sheet
inline constexpr int IDS_TLAC_SKIPPED_ASK = 2345;        // %s the list of cells
inline constexpr int IDS_TLAC_NOTHING = 2346;
inline constexpr int IDS_TLAC_NOT_A_NUMBER = 2347;       // %s sheet, %s cell, %s text (one line each)
inline constexpr int IDS_TLAC_NO_BAND = 2348;
inline constexpr int IDS_TLAC_UNKNOWN_NAME = 2349;
inline constexpr int IDS_TLAC_NOT_A_TAG = 2350;
inline constexpr int IDS_TLAC_AFTER_BLOCK = 2351;
inline constexpr int IDS_TLAC_LOSS_NOT_POSITIVE = 2352;
inline constexpr int IDS_TLAC_TL_ON_IL_SHEET = 2353;
inline constexpr int IDS_FACTOR_NOT_A_NUMBER = 2354;     // %s configuration, %s HBX project, %s text
inline constexpr int IDS_LIMIT_SIDE_OUT_OF_ORDER = 2364; // %s sheet, %s cell, %s text
inline constexpr int IDS_LIMITS_PENDING = 2366;          // the limits workbook still waits to be read back
// The titles of the value axes of the absorption, insertion loss, dissipation and leak graphs.
inline constexpr int IDS_AXIS_ABSORPTION = 2370;
inline constexpr int IDS_AXIS_INSERTION_LOSS = 2371;
inline constexpr int IDS_AXIS_LOSS_FACTOR = 2372;
inline constexpr int IDS_AXIS_LEAK_WIDTH = 2373;
inline constexpr int IDS_AXIS_LEAK_TL = 2374;
// The lines and fields of a text file read that were not taken as they stand,
// in one message after the read, and the refusal of a file as a whole.
inline constexpr int IDS_TEXT_READ_NOTES = 2380;         // %s path, %s the list (one line each)
inline constexpr int IDS_TEXT_FIELD_NOTE = 2381;         // %d line, %d field, %s text, %s value stored
inline constexpr int IDS_TEXT_NOTES_MORE = 2382;         // %d lines not listed
inline constexpr int IDS_TEXT_FIELD_REASON = 2400;       // %d line, %d field, %s text, %s what was done
inline constexpr int IDS_TEXT_LINE_NOTE = 2401;          // %d line, %s text, %s what was done
inline constexpr int IDS_TEXT_NAME_NOT_FOUND = 2402;
inline constexpr int IDS_TEXT_ID_NOT_FOUND = 2403;
inline constexpr int IDS_TEXT_LINE_NOT_READ = 2404;
inline constexpr int IDS_TEXT_EMPTY_LINE_READ_OVER = 2405;  // %d line
inline constexpr int IDS_TEXT_BAND_LINES_BEYOND = 2398;  // %d first line, %d last line, %d bands
inline constexpr int IDS_TEXT_BAND_LINES_MISSING = 2399; // %d line, %d band lines read, %d bands
inline constexpr int IDS_TEXT_ID_REPEATED = 2406;
inline constexpr int IDS_TEXT_FILE_REFUSED = 2407;       // %s path, %d line, %s text, %s why
inline constexpr int IDS_TEXT_NOT_UTF8 = 2408;
inline constexpr int IDS_TEXT_PARTS_LIST_FORM = 2409;
// Why a workbook cell is no number where one is expected, after the message naming the cell.
inline constexpr int IDS_CELL_HOLDS_DATE = 2383;
inline constexpr int IDS_CELL_HOLDS_TIME = 2384;
inline constexpr int IDS_CELL_HOLDS_BOOLEAN = 2385;
inline constexpr int IDS_CELL_HOLDS_ERROR = 2386;
inline constexpr int IDS_CELL_HOLDS_FORMULA = 2387;
inline constexpr int IDS_WORKBOOK_ENCRYPTED = 2388;     // %s path
// A workbook the reader process could not finish (workbook::UnreadableError), by reason:
// why-lines of IDS_WORKBOOK_REFUSAL, but the last two, which are whole messages.
inline constexpr int IDS_WORKBOOK_DAMAGED = 2390;
inline constexpr int IDS_WORKBOOK_TOO_LARGE = 2391;     // %s the reader's memory in MB
inline constexpr int IDS_WORKBOOK_TOO_SLOW = 2392;      // %s the reader's processor time in s
inline constexpr int IDS_WORKBOOK_STOPPED = 2396;      // %s path
inline constexpr int IDS_WORKBOOK_NO_READER = 2397;    // %s path, %s the reader program
// A workbook read refused whole: the headline naming the file, then the
// body: why (a line below), "Nothing was changed." and what to do.
inline constexpr int IDS_WORKBOOK_CANNOT_READ = 2920;      // %s path
inline constexpr int IDS_WORKBOOK_REFUSAL = 2921;          // %s why, %s what to do
inline constexpr int IDS_WORKBOOK_WHY_EMPTY = 2922;
inline constexpr int IDS_WORKBOOK_WHY_NOT_WORKBOOK = 2923;
inline constexpr int IDS_WORKBOOK_WHY_CUT_SHORT = 2924;
inline constexpr int IDS_WORKBOOK_WHY_DAMAGED_AS = 2925;   // %s the reader's words for the damage
// One line a limit of the file, in the order of workbook::Limit (FileBytes to Columns).
inline constexpr int IDS_WORKBOOK_WHY_PAST_LIMIT = 2926;   // each line: %s the limit's number
inline constexpr int IDS_WORKBOOK_WHY_GONE = 2927;
inline constexpr int IDS_WORKBOOK_WHY_STALLED = 2928;      // %s the reader's stall bound in s
inline constexpr int IDS_WORKBOOK_WHY_UNREAD = 2929;       // %s the system's words
inline constexpr int IDS_WORKBOOK_DO_SAVE_AS = 2930;
inline constexpr int IDS_WORKBOOK_DO_FINISH_SAVE = 2931;
inline constexpr int IDS_WORKBOOK_DO_RESAVE = 2932;
inline constexpr int IDS_WORKBOOK_DO_SMALLER = 2933;
inline constexpr int IDS_WORKBOOK_DO_EXPORT_AGAIN = 2934;
inline constexpr int IDS_WORKBOOK_DO_MAKE_READABLE = 2935;
inline constexpr int IDS_WORKBOOK_DO_CHOOSE_FILE = 2936;
inline constexpr int IDS_WORKBOOK_DO_FREE_MEMORY = 2937;
inline constexpr int IDS_WORKBOOK_DO_READ_AGAIN = 2938;
// Cells of the limits workbook stored otherwise than written, listed after the read-back.
inline constexpr int IDS_LIMIT_CELLS_CHANGED = 2393;    // %s path, %s the cells
inline constexpr int IDS_LIMIT_ALPHA_CLAMPED = 2394;    // %s sheet, %s cell, %s text, %s value stored
inline constexpr int IDS_CELLS_MORE = 2395;             // %d cells not listed
// A negative averaging factor typed: stored only when confirmed.
inline constexpr int IDS_NEGATIVE_FACTOR = 2410;        // %s factor, %s HBX project, %s configuration
// Where a case's export saved the HBX models.
inline constexpr int IDS_MODELS_EXPORTED = 2411;        // %s case, %s folder, %s files (one a line)
// Tooltips: which average a window shows, and the weight grids' "f".
inline constexpr int IDS_TIP_SPL_CHANGE_FROM_PARENT = 2412;
inline constexpr int IDS_TIP_ENERGY_AVERAGE = 2413;
inline constexpr int IDS_TIP_WEIGHT_BY_BAND = 2414;
// The project window's readout: the SPL change from Base (the tree's is from the parent).
inline constexpr int IDS_TIP_SPL_CHANGE_FROM_BASE = 2420;
// Per-part SPL and power contribution windows: why no level is shown.
inline constexpr int IDS_NO_AVERAGING_WEIGHT = 2421;
inline constexpr int IDS_NO_INPUT_KIND_SHOWN = 2422;   // every input kind unchecked
// A file a user named that is not read (sys::UserFile).
inline constexpr int IDS_FILE_NOT_REGULAR = 2430;     // %s path, %s what it is (IDS_FILE_KIND_...)
inline constexpr int IDS_FILE_TOO_LARGE = 2431;       // %s path, %s bound ("256 MB")
inline constexpr int IDS_FILE_NO_MEMORY = 2432;       // %s path
inline constexpr int IDS_FILE_CANNOT_OPEN = 2433;     // %s path, %s system reason
inline constexpr int IDS_FILE_READ_FAILED = 2434;     // %s path, %s system reason
inline constexpr int IDS_TEXT_NAME_TOO_LONG = 2435;   // %d most bytes
// What to do, the line after a File > Open refusal of the file (any opening of a project file).
inline constexpr int IDS_OPEN_CHOOSE_PROJECT_FILE = 2815;  // not found, not a regular file, too large
inline constexpr int IDS_OPEN_CHECK_FILE_ACCESS = 2816;    // cannot be opened or read
inline constexpr int IDS_OPEN_FREE_MEMORY = 2817;          // not enough memory
inline constexpr int IDS_TEXT_FIELD_NOT_READ = 2461;  // %d line, %d field, %s text, %s value that stays
inline constexpr int IDS_TEXT_BAND_FREQUENCY = 2462;  // %d line, %s frequency, %d band read, %s its frequency
inline constexpr int IDS_TEXT_NAME_NOT_WRITABLE = 2463;  // %s path, %s name
inline constexpr int IDS_CELL_HOLDS_FORMULA_TO_RECALCULATE = 2464;
inline constexpr int IDS_CELL_FORMULA_RESULT = 2465;  // %s cell, %s its result as stored
// The limits workbook: an upper limit typed below the lower limit its row keeps.
inline constexpr int IDS_LIMIT_UPPER_BELOW_LOWER = 2620;  // %s sheet, %s cell, %s text, %s lower cell, %s lower limit
// Values a read-back takes from formulas' stored results: a placeholder 0
// refused, the others listed after the read; the file a formula refusal read.
inline constexpr int IDS_CELL_FORMULA_PLACEHOLDER = 2621;  // %s sheet, %s cell, %s formula
inline constexpr int IDS_FORMULA_VALUES_READ = 2622;       // %s path, %s the values (one a line)
inline constexpr int IDS_FORMULA_VALUE_LINE = 2623;        // %s sheet, %s cell, %s formula, %s value
inline constexpr int IDS_WORKBOOK_READ_FILE = 2624;        // %s path
// Merged cells over the values a read-back reads.
inline constexpr int IDS_MERGED_VALUE_CELLS = 2625;        // %s sheet, %s range
// What to do about a workbook a read-back refused, after the refusal; the
// values the program holds for a limit the user left alone.
inline constexpr int IDS_LIMIT_NUMBER_ADVICE = 2770;
inline constexpr int IDS_WEIGHT_NUMBER_ADVICE = 2771;
inline constexpr int IDS_LOSS_LIMIT_ADVICE = 2772;
inline constexpr int IDS_LIMIT_CELL_HOLDS = 2773;         // %s cell, %s shown, %s held
inline constexpr int IDS_LIMITS_CROSSED_ADVICE = 2774;
inline constexpr int IDS_UNKNOWN_NAME_ADVICE = 2775;
inline constexpr int IDS_NOT_EXPORTED_ADVICE = 2776;
inline constexpr int IDS_SHEET_RENAMED_ADVICE = 2777;     // %s name found, %s name exported
inline constexpr int IDS_FORMULA_TRUE_ZERO_ADVICE = 2778;
inline constexpr int IDS_LIMIT_CAVITY_HOLDS = 2779;       // %s cavity, %s limit
// What a file that is not a regular file is instead.
inline constexpr int IDS_FILE_KIND_FOLDER = 2475;
inline constexpr int IDS_FILE_KIND_PIPE = 2476;
inline constexpr int IDS_FILE_KIND_DEVICE = 2477;
inline constexpr int IDS_FILE_KIND_SOCKET = 2478;
inline constexpr int IDS_FILE_KIND_SIZE_UNKNOWN = 2479;
inline constexpr int IDS_PROJECT_FILE_DAMAGED = 2480;  // %s path, %s what was found
inline constexpr int IDS_SETTINGS_NOT_READ = 2490;     // %s why the settings file is not read (2430-2434)
// Saving over a file that changed since this program read or last wrote it.
inline constexpr int IDS_SAVE_FILE_CHANGED_ASK = 2700;      // %s path, %s what happened to it (2702)
inline constexpr int IDS_SAVE_FILE_CHANGED_REFUSED = 2701;  // %s path, %s what happened to it (2702)
inline constexpr int IDS_FILE_CHANGED_WRITTEN = 2702;
inline constexpr int IDS_FILE_CHANGED_REMOVED = 2703;
// The same where no file is there any more (removed or renamed away): writing
// there loses nothing. %s path, %s what happened to it (2703).
inline constexpr int IDS_SAVE_FILE_REMOVED_ASK = 2874;
inline constexpr int IDS_SAVE_FILE_REMOVED_REFUSED = 2875;
// A project file of a newer version: %s path, %s version found, %s this program's, %s version found.
inline constexpr int IDS_PROJECT_FILE_NEWER = 2704;
// The buttons of the questions 2700 and 2874 (Yes and No).
inline constexpr int IDS_BUTTON_OVERWRITE = 2705;
inline constexpr int IDS_BUTTON_SAVE_AS = 2706;
// A save refused (sys::FileWriteError): the file, why, what to do; the
// system's reasons in the user's language.
inline constexpr int IDS_SAVE_REFUSED = 2720;            // %s path, %s why (2721-2726), %s what to do (2740-2744)
inline constexpr int IDS_SAVE_WHY_READ_ONLY = 2721;
inline constexpr int IDS_SAVE_WHY_NOT_REGULAR = 2722;    // %s what it is (IDS_FILE_KIND_...)
inline constexpr int IDS_SAVE_WHY_OTHERS_LINK = 2723;
inline constexpr int IDS_SAVE_WHY_FOLDER_CREATE = 2724;  // %s folder, %s system reason (2730-2737)
inline constexpr int IDS_SAVE_WHY_FOLDER_REPLACE = 2725; // %s folder, %s system reason (2730-2737)
inline constexpr int IDS_SAVE_WHY_WRITE = 2726;          // %s system reason (2730-2737)
inline constexpr int IDS_SYSTEM_WHY_DENIED = 2730;
inline constexpr int IDS_SYSTEM_WHY_READ_ONLY_FS = 2731;
inline constexpr int IDS_SYSTEM_WHY_NO_SPACE = 2732;
inline constexpr int IDS_SYSTEM_WHY_QUOTA = 2733;
inline constexpr int IDS_SYSTEM_WHY_MISSING = 2734;
inline constexpr int IDS_SYSTEM_WHY_LOOP = 2735;
inline constexpr int IDS_SYSTEM_WHY_NAME_TOO_LONG = 2736;
inline constexpr int IDS_SYSTEM_WHY_OTHER = 2737;        // %s the system's own text
inline constexpr int IDS_SAVE_DO_OTHER_NAME = 2740;
inline constexpr int IDS_SAVE_DO_RENAME = 2741;
inline constexpr int IDS_SAVE_DO_OTHER_FOLDER = 2742;
inline constexpr int IDS_SAVE_DO_FREE_SPACE = 2743;
inline constexpr int IDS_SAVE_DO_ELSEWHERE = 2744;
inline constexpr int IDS_SAVE_DO_SAVE_AS = 2745;              // the project's Save before Save As
// The settings file: nothing of it parsed; a change of it not written.
inline constexpr int IDS_SETTINGS_UNPARSED = 2746;       // %s path, %d lines not understood
inline constexpr int IDS_SETTINGS_NOT_WRITTEN = 2747;    // %s path, %s why (2721-2726, 2876), %s what to do
// What to do about a change of the settings that is not written, by its cause:
// a folder that may not be written, a file that may not be written, the lock
// file, a full disk, a write that failed otherwise.
inline constexpr int IDS_SETTINGS_DO_FOLDER = 2748;
inline constexpr int IDS_SETTINGS_DO_FILE = 2749;
inline constexpr int IDS_SETTINGS_DO_LOCK = 2878;
inline constexpr int IDS_SETTINGS_DO_FREE_SPACE = 2879;
inline constexpr int IDS_SETTINGS_DO_CHECK_WRITE = 2889;
// Why, where the lock file is the cause: %s its path, %s what is wrong with it
// (2721 may not be written, 2722 no regular file, 2877 a link).
inline constexpr int IDS_SETTINGS_LOCK_UNUSABLE = 2876;
inline constexpr int IDS_SETTINGS_LOCK_IS_LINK = 2877;
// A settings file that was read and whose changes cannot be written: %s path,
// %s why, %s what to do (as 2747).
inline constexpr int IDS_SETTINGS_READ_NOT_WRITTEN = 2870;
// What to do about a settings file that is there and not read: one that cannot
// be opened or read, one that is no settings file (not a regular file, past
// the bound, nothing of it parsed), one there is no memory to read.
inline constexpr int IDS_SETTINGS_DO_READABLE = 2871;
inline constexpr int IDS_SETTINGS_DO_MOVE_AWAY = 2872;
inline constexpr int IDS_SETTINGS_DO_FREE_MEMORY = 2873;
// A damaged project file: the kinds of archive fault (one per
// archive::ErrorKind, in its order) and where the file's read found one.
inline constexpr int IDS_ARCHIVE_FAULT_FIRST = 2540;  // 2540-2550: the kinds
inline constexpr int IDS_ARCHIVE_FAULT_LAST = 2550;
inline constexpr int IDS_ARCHIVE_AT_OFFSET = 2552;    // %s kind, %s offset
// Bytes after the project's end (opened all the same): %s path, %s byte count.
inline constexpr int IDS_PROJECT_FILE_TRAILING_BYTES = 2553;
// The checks after a project is read.
inline constexpr int IDS_DAMAGE_NOT_FINITE = 2554;        // %s place, %s value ("NaN", "inf")
inline constexpr int IDS_DAMAGE_INDEX = 2555;             // %s record, %s what, %d index, %d count
inline constexpr int IDS_DAMAGE_CONNECTION_ORDER = 2556;  // %d order, %d plates
inline constexpr int IDS_DAMAGE_MISSING = 2557;           // %s what (IDS_PART_...)
inline constexpr int IDS_PLACE_CAVITY_FACE = 2558;        // %d position
inline constexpr int IDS_PLACE_PARTS_GROUP = 2559;        // %d position, %s id
inline constexpr int IDS_PLACE_LEAK = 2560;               // %d position, %s name
inline constexpr int IDS_PLACE_PLATE = 2561;              // %d position, %s name
inline constexpr int IDS_PLACE_CAVITY = 2562;             // %d position, %s name
inline constexpr int IDS_PLACE_IP_CONFIG = 2563;          // %s name
inline constexpr int IDS_PLACE_AVERAGING = 2564;          // %d row, %d column
inline constexpr int IDS_PLACE_BANDS = 2565;
inline constexpr int IDS_PLACE_FUNCTION_VALUE = 2566;     // %s path, %s frequency, %s column
inline constexpr int IDS_PLACE_FUNCTION_FREQUENCY = 2567; // %s path, %d point
inline constexpr int IDS_PLACE_FIELD = 2568;              // %s record, %s field (IDS_FIELD_...)
inline constexpr int IDS_FIELD_SIZE = 2569;
inline constexpr int IDS_FIELD_AREA = 2570;
inline constexpr int IDS_FIELD_LENGTH = 2571;
inline constexpr int IDS_FIELD_DEPTH = 2572;
inline constexpr int IDS_FIELD_FLOW_RESISTANCE = 2573;
inline constexpr int IDS_FIELD_WEIGHT = 2574;
inline constexpr int IDS_FIELD_BAND_WEIGHT = 2575;          // %d position
inline constexpr int IDS_FIELD_HBX_PROJECT_ENTRY = 2576;    // %d position
inline constexpr int IDS_FIELD_HBX_PROJECT_WEIGHT = 2577;   // %d position
inline constexpr int IDS_INDEX_PLATE = 2578;
inline constexpr int IDS_INDEX_CAVITY = 2579;
inline constexpr int IDS_INDEX_SECOND_CAVITY = 2580;
inline constexpr int IDS_INDEX_SHARED_GROUP = 2581;
inline constexpr int IDS_INDEX_FRONT_CAVITY = 2582;
inline constexpr int IDS_INDEX_BACK_CAVITY = 2583;
inline constexpr int IDS_PART_BASE_PROCESS = 2584;
inline constexpr int IDS_PART_TARGET_PROCESS = 2585;
inline constexpr int IDS_PART_HBX_PROJECT_GROUP = 2586;
inline constexpr int IDS_PART_IP_CONFIG_GROUP = 2587;
inline constexpr int IDS_DAMAGE_NEWER_VERSION = 2588;  // %d version found, %d version this program reads
// The text files' readers: a file of another kind, its headings, crossed
// limits, what a calculation parts list deselects, and the no-limit mark.
inline constexpr int IDS_TEXT_NO_LIMIT = 2600;
inline constexpr int IDS_TEXT_OTHER_KIND = 2601;         // %s the file expected, %s the file it looks like
inline constexpr int IDS_TEXT_KIND_PARTS_LIST = 2602;
inline constexpr int IDS_TEXT_KIND_CALC_PARTS_LIST = 2603;
inline constexpr int IDS_TEXT_KIND_PARTS_WEIGHT = 2604;
inline constexpr int IDS_TEXT_KIND_LEAK_WEIGHT = 2605;
inline constexpr int IDS_TEXT_KIND_TARGET_CAVITY_WEIGHT = 2606;
inline constexpr int IDS_TEXT_HEADING_FORM = 2607;       // %s the file expected, %s its heading's fixed words
inline constexpr int IDS_TEXT_TABS_AS_SPACES = 2608;
inline constexpr int IDS_TEXT_NO_PART_FOUND = 2609;
inline constexpr int IDS_TEXT_LOWER_ABOVE_UPPER = 2610;
inline constexpr int IDS_TEXT_HEADING_FIELDS = 2611;     // %d line, %d heading fields, %d band line fields
inline constexpr int IDS_TEXT_PARTS_DESELECTED = 2612;   // %d parts, %s their ids
// A parts list read that deletes parts and adds others, and one whose new
// ids stand on exactly the parts it deletes (ids a spreadsheet re-spelled).
inline constexpr int IDS_TEXT_PARTS_REPLACED = 2750;       // %d deleted, %s their ids
inline constexpr int IDS_TEXT_IDS_RESPELLED_QUESTION = 2751;  // %s path, %s the parts (2753), %s 2900
inline constexpr int IDS_TEXT_IDS_RESPELLED = 2752;        // %s the parts (2753)
inline constexpr int IDS_TEXT_ID_RESPELLED_PART = 2753;    // %d line, %s new id, %s id deleted, %s name
inline constexpr int IDS_TEXT_PARTS_REPLACED_UNDO = 2754;  // what to do after 2750
// A field of a re-spelled file kept as a shorter spelling of the written number.
inline constexpr int IDS_TEXT_KEPT_AS_WRITTEN = 2755;  // %d line, %d field, %s text, %s written, %s kept, %s read, %s to type
inline constexpr int IDS_TEXT_PARTS_ADDED = 2756;          // %d added, %s their ids (after 2750)
// The parts a parts-list read would delete and add, in the question before it.
inline constexpr int IDS_TEXT_PARTS_TO_DELETE = 2900;      // %d deleted, %s their ids
inline constexpr int IDS_TEXT_PARTS_TO_ADD = 2901;         // %d added, %s their ids (after 2900)
// After a refusal of crossed limits one of which was left as written.
inline constexpr int IDS_TEXT_LIMITS_HELD = 2902;          // %s upper limit held, %s lower limit held
inline constexpr int IDS_TOOL_DIALOG_UNAPPLIED = 2640;  // %s the tool dialog's title
// Leaving the program while an operation with a progress window runs: cancel it
// and leave? One question for each operation, saying what its cancel leaves: a
// calculation (automatic or manual), an initialisation, an update after a
// reconfiguration, a TL/AC import, the Base brought in line with changed parts
// groups, and the other Base results a dialog or a window computes (the SPL at
// new target cavities, an IL).
inline constexpr int IDS_CANCEL_AND_EXIT = 2800;
inline constexpr int IDS_LEAVE_DURING_PARTS_GROUP_UPDATE = 2882;
inline constexpr int IDS_LEAVE_DURING_INITIALISATION = 2885;
inline constexpr int IDS_LEAVE_DURING_UPDATE = 2886;
inline constexpr int IDS_LEAVE_DURING_TLAC_IMPORT = 2887;
inline constexpr int IDS_LEAVE_DURING_BASE_RESULTS = 2888;
// An operation that finished, whose save at its end did not write the project (the
// user cancelled the question about a file another program changed, or the save
// was refused): what it did stays open, marked modified.
inline constexpr int IDS_DONE_NOT_SAVED = 2880;
// The Base was not brought in line with changed parts groups (the update was
// cancelled or failed): what it keeps, and that the editor stays open.
inline constexpr int IDS_PARTS_GROUPS_NOT_IN_LINE = 2881;
// An automatic case that no state of a band can give energy: the band, the
// seat's model, the input power, the target cavity, then why.
// %s band (Hz), %s seat, %s input power, %s cavity, %s subsystem, %s source, %s column sum, %s subsystem
inline constexpr int IDS_NO_ENERGY_GLOBAL_CLF = 2500;
// %s band (Hz), %s seat, %s input power, %s cavity, %s subsystem, %s column sum, %s subsystem
inline constexpr int IDS_NO_ENERGY_LOSS_MATRIX = 2501;
// %s band (Hz), %s seat, %s input power, %s cavity
inline constexpr int IDS_NO_ENERGY = 2502;
// An automatic case calculated with some moves made at a smaller step than
// their pass's, because the full step left the band without energy.
// %s the bands (Hz, comma separated)
inline constexpr int IDS_OPTIMISER_CUT_STEPS = 2830;
// Values of a case limited at the edge when they were put into its models
// (a subsystem would have created energy): %s the case's name, %s one line
// per value (the lines below, one per line), followed by what to do.
inline constexpr int IDS_EDGE_NOTES = 2840;
// %s band (Hz), %s plate, %s damping asked, %s damping used
inline constexpr int IDS_EDGE_DAMPING = 2841;
// %s band (Hz), %s cavity, %s absorption asked, %s absorption used
inline constexpr int IDS_EDGE_ABSORPTION = 2842;
// %s band (Hz), %s parts group, %s TL asked (dB), %s the capped subsystems
inline constexpr int IDS_EDGE_TL = 2843;
// %s band (Hz), %s parts group, %s cavity, %s IL asked (dB), %s the capped subsystems
inline constexpr int IDS_EDGE_IL = 2844;
// %s band (Hz), %s leak, %s width asked, %s the capped subsystems
inline constexpr int IDS_EDGE_LEAK_WIDTH = 2845;
inline constexpr int IDS_EDGE_WHAT_TO_DO = 2846;
inline constexpr int IDS_MANUAL_MOVING_AVE = 2280;        // manual graphs: the smoothing button
inline constexpr int IDS_AUTOMATION_BAD_ARGUMENT = 11902;  // %d argument number
inline constexpr int IDS_AUTOMATION_NO_RESULT = 11903;
inline constexpr int IDS_AUTOMATION_UNSAVED = 11904;      // %s document title
inline constexpr int IDS_AUTOMATION_HBX_LIMIT = 11905;    // %d most HBX projects
inline constexpr int IDS_SAVE_OVER_USED_FILE = 11906;     // %s path
inline constexpr int IDS_AUTOMATION_BUSY = 11907;
inline constexpr int IDS_REGISTRY_OPEN_FAILED = 12302;
inline constexpr int IDS_TOTAL_MODE_ALL = 35122;
inline constexpr int IDS_TOTAL_MODE_CONFIG = 35123;
inline constexpr int IDS_TOTAL_MODE_CONFIG_PROJECT = 35124;
