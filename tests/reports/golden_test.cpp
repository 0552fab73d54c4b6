// Every report in the three formats on the small fixture BBS, byte for byte,
// and not one byte of the BBS changed by them.
#include <functional>

#include "report_fixture.hpp"

namespace reports_test {
namespace {

// One run of a report and the bytes it must print. The members are set by position from the table,
// and a case that stops after Expected runs on the untouched fixture and demands an empty standard
// error. To set Err without a change, a case passes {} for Change, as the last one does; leaving
// the {} out would offer the text to Change instead. Expected and Err are compared with
// std::string by content up to their closing NUL, so a NUL byte in a report's output could not be
// matched by these literals.
struct GoldenCase {
  // The report's name comes first, then its operands and options. A value must directly follow its
  // option, because the directory added behind them is a plain word too.
  std::vector<std::string> Args;  // the system directory is added at the end
  const char* Expected;
  // Runs after the fixture is written and before the snapshot of the tree is taken, so its edits
  // count as part of the BBS and not as something the report did. It gets the system directory
  // with its closing slash, so file names are simply appended to it. Left empty, it must not be
  // called: an empty std::function throws std::bad_function_call.
  std::function<void(const std::string& system)> Change = {};  // made to the fixture first
  // Text here goes with status 0 all the same: the report is printed in full and the note stands
  // beside it, apart from the output a script would read.
  const char* Err = "";                                        // what standard error gets
};

// A file that is not there is no error for std::filesystem::remove, which then just returns false.
// A misspelt name would therefore leave the fixture whole, and show up only as output that differs
// from the expected text.
void Remove(const std::string& file) {
  std::filesystem::remove(file);
}

// Leaves the file in place with no bytes, which is not the same as Remove for each report. An
// empty SLCALLER.BBS gives a caller list with no rows and status 0, while a missing one ends with
// status 1 in status_test.cpp. For MOX.SEC and ERRORS.LOG the cases below use both and get an
// empty report either way.
void Empty(const std::string& file) {
  fixture::WriteFile(file, std::string());
}

// A caller list of names a spreadsheet would take for formulas.
void FormulaNames(const std::string& system) {
  // The call written last becomes row 1, so 'quoted is record 4 and row 1, and =1+2 is record 0
  // and row 5. In the CSV =1+2, @SUM(A1) and +x- each gain a leading ', and 'quoted, which has one
  // already, comes out as ''quoted. The name -5 stays as it is, because the whole cell is a
  // number; +x- also starts with a sign but is none. No name here holds a comma or a double quote,
  // so the rows show the added ' without any CSV quoting around it.
  fixture::WriteFile(system + "NODE2/SLCALLER.BBS",
                     fixture::CallerFileBytes({{"=1+2", 9600, "03-15-94", "09:00", "09:30"},
                                               {"@SUM(A1)", 9600, "03-15-94", "09:40", "09:50"},
                                               {"-5", 9600, "03-15-94", "10:00", "10:10"},
                                               {"+x-", 9600, "03-15-94", "10:20", "10:30"},
                                               {"'quoted", 9600, "03-15-94", "10:40", "10:50"}}));
}

// Shared by two cases, the exact name and the same name in lower case, which must print the same
// bytes and differ on standard error alone. The new_user value is true since BOB's level of 10
// goes with the 10 given to ConfigBytes for node 1; MARA QUILL with 255 gets false. BOB has no
// record in SUSERS.BBS, so keys such as bank, birthday, sex and mail_check are left out, not
// printed as null. His age of 40 is the one set in the user record itself.
const char* const BobJson =
    R"golden({"age":40,"data_number":"","domicile":"","download_kb":0,"downloads":0,"flags":{"A1":false,"A2":false,"A3":false,"A4":false,"A5":false,"A6":false,"A7":false,"A8":false,"B1":false,"B2":false,"B3":false,"B4":false,"B5":false,"B6":false,"B7":false,"B8":false,"C1":false,"C2":false,"C3":false,"C4":false,"C5":false,"C6":false,"C7":false,"C8":false,"D1":false,"D2":false,"D3":false,"D4":false,"D5":false,"D6":false,"D7":false,"D8":false},"highest_read":0,"messages_posted":0,"name":"BOB, \"THE\" BUILDER","new_user":true,"record":2,"screen_length":24,"security_level":10,"settings":{"ansi_graphics":false,"deleted":false,"full_screen_editor":false,"ignore_dl_hours":false,"more_prompt":false,"no_kill":false,"screen_clears":false},"times_on_line":1,"today_kb":0,"upload_kb":0,"uploads":0,"voice_number":""}
)golden";

// Rows count from 1 at the newest call, records from 0 in file order: the three calls of node 1
// are rows 1, 2, 3 and records 2, 1, 0. With --all-nodes the lists are merged newest first and
// each call keeps the row of its own node, so CLARA is row 1 of node 2 between rows 1 and 2 of
// node 1. A call's date is the day it ended: ADA LOVELACE, 23:50 to 00:10 on 03-15-94, has
// log_on_at on 1994-03-14. CSV lines end in CR LF; text and JSON lines end in LF.
const GoldenCase GoldenCases[] = {
    {{"callers"},
     R"golden(Node  Row  Record  Name                                 Date      LogOn  LogOff  Speed
   1    1       2  BOB, "THE" BUILDER                   03-15-94  10:00  10:30   14400
   1    2       1  ADA LOVELACE                         03-15-94  23:50  00:10    2400
   1    3       0  MARA QUILL                           03-14-94  08:00  08:20   LOCAL
)golden"},
    {{"callers", "--format", "csv"},
     "node,row,record,name,date,date_text,log_on,log_off,speed,speed_text,log_on_at,log_off_at\r\n"
     "1,1,2,\"BOB, \"\"THE\"\" "
     "BUILDER\",1994-03-15,03-15-94,10:00,10:30,14400,14400,1994-03-15T10:00,"
     "1994-03-15T10:30\r\n"
     "1,2,1,ADA "
     "LOVELACE,1994-03-15,03-15-94,23:50,00:10,2400,2400,1994-03-14T23:50,1994-03-15T00:10\r\n"
     "1,3,0,MARA "
     "QUILL,1994-03-14,03-14-94,08:00,08:20,0,LOCAL,1994-03-14T08:00,1994-03-14T08:20\r\n"},
    {{"callers", "--format", "json"},
     R"golden({"callers":[{"date":"1994-03-15","date_text":"03-15-94","local":false,"log_off":"10:30","log_off_at":"1994-03-15T10:30","log_off_text":"10:30","log_on":"10:00","log_on_at":"1994-03-15T10:00","log_on_text":"10:00","name":"BOB, \"THE\" BUILDER","node":1,"record":2,"row":1,"speed":14400,"speed_text":"14400"},{"date":"1994-03-15","date_text":"03-15-94","local":false,"log_off":"00:10","log_off_at":"1994-03-15T00:10","log_off_text":"00:10","log_on":"23:50","log_on_at":"1994-03-14T23:50","log_on_text":"23:50","name":"ADA LOVELACE","node":1,"record":1,"row":2,"speed":2400,"speed_text":"2400"},{"date":"1994-03-14","date_text":"03-14-94","local":true,"log_off":"08:20","log_off_at":"1994-03-14T08:20","log_off_text":"08:20","log_on":"08:00","log_on_at":"1994-03-14T08:00","log_on_text":"08:00","name":"MARA QUILL","node":1,"record":0,"row":3,"speed":0,"speed_text":"LOCAL"}]}
)golden"},
    {{"callers", "--all-nodes"},
     R"golden(Node  Row  Record  Name                                 Date      LogOn  LogOff  Speed
   1    1       2  BOB, "THE" BUILDER                   03-15-94  10:00  10:30   14400
   2    1       0  CLARA                                03-15-94  09:00  09:30    9600
   1    2       1  ADA LOVELACE                         03-15-94  23:50  00:10    2400
   1    3       0  MARA QUILL                           03-14-94  08:00  08:20   LOCAL
)golden"},
    {{"callers", "--all-nodes", "--format", "csv"},
     "node,row,record,name,date,date_text,log_on,log_off,speed,speed_text,log_on_at,log_off_at\r\n"
     "1,1,2,\"BOB, \"\"THE\"\" "
     "BUILDER\",1994-03-15,03-15-94,10:00,10:30,14400,14400,1994-03-15T10:00,"
     "1994-03-15T10:30\r\n"
     "2,1,0,CLARA,1994-03-15,03-15-94,09:00,09:30,9600,9600,1994-03-15T09:00,1994-03-15T09:30\r\n"
     "1,2,1,ADA "
     "LOVELACE,1994-03-15,03-15-94,23:50,00:10,2400,2400,1994-03-14T23:50,1994-03-15T00:10\r\n"
     "1,3,0,MARA "
     "QUILL,1994-03-14,03-14-94,08:00,08:20,0,LOCAL,1994-03-14T08:00,1994-03-14T08:20\r\n"},
    {{"callers", "--all-nodes", "--format", "json"},
     R"golden({"callers":[{"date":"1994-03-15","date_text":"03-15-94","local":false,"log_off":"10:30","log_off_at":"1994-03-15T10:30","log_off_text":"10:30","log_on":"10:00","log_on_at":"1994-03-15T10:00","log_on_text":"10:00","name":"BOB, \"THE\" BUILDER","node":1,"record":2,"row":1,"speed":14400,"speed_text":"14400"},{"date":"1994-03-15","date_text":"03-15-94","local":false,"log_off":"09:30","log_off_at":"1994-03-15T09:30","log_off_text":"09:30","log_on":"09:00","log_on_at":"1994-03-15T09:00","log_on_text":"09:00","name":"CLARA","node":2,"record":0,"row":1,"speed":9600,"speed_text":"9600"},{"date":"1994-03-15","date_text":"03-15-94","local":false,"log_off":"00:10","log_off_at":"1994-03-15T00:10","log_off_text":"00:10","log_on":"23:50","log_on_at":"1994-03-14T23:50","log_on_text":"23:50","name":"ADA LOVELACE","node":1,"record":1,"row":2,"speed":2400,"speed_text":"2400"},{"date":"1994-03-14","date_text":"03-14-94","local":true,"log_off":"08:20","log_off_at":"1994-03-14T08:20","log_off_text":"08:20","log_on":"08:00","log_on_at":"1994-03-14T08:00","log_on_text":"08:00","name":"MARA QUILL","node":1,"record":0,"row":3,"speed":0,"speed_text":"LOCAL"}]}
)golden"},
    {{"callers", "--node", "2"},
     R"golden(Node  Row  Record  Name                                 Date      LogOn  LogOff  Speed
   2    1       0  CLARA                                03-15-94  09:00  09:30    9600
)golden"},
    {{"user", "MARA QUILL"}, R"golden(User's Name: MARA QUILL
Record: 1
Domicile: Port Ellery
Data Number: 555-0612
Voice Number: 555-0812
Times On-Line: 12
Messages Posted: 0
Highest Read: 0
Uploads: 1
Upload kB: 20
Downloads: 0
Download kB: 0
Today kB: 0
In Bank: 500
Security Level: 255
New User: No
A Flags: X───────
B Flags: ───────X
C Flags: ────────
D Flags: ────────
Deleted: Yes
No-Kill: No
Screen clears: Yes
More Prompt: No
Ignore DL Hours: No
ANSI Graphics: No
Full Screen Editor: No
Mail Check: Yes
New Files Check: No
No Download Ratio: No
Full Screen Viewer: Yes
Birthday: 07-09-58
Age: 67
Sex: Female
Language: English
Screen Length: 24
)golden"},
    {{"user", "MARA QUILL", "--format", "csv"},
     "field,value\r\n"
     "name,MARA QUILL\r\n"
     "record,1\r\n"
     "domicile,Port Ellery\r\n"
     "data_number,555-0612\r\n"
     "voice_number,555-0812\r\n"
     "times_on_line,12\r\n"
     "messages_posted,0\r\n"
     "highest_read,0\r\n"
     "uploads,1\r\n"
     "upload_kb,20\r\n"
     "downloads,0\r\n"
     "download_kb,0\r\n"
     "today_kb,0\r\n"
     "bank,500\r\n"
     "security_level,255\r\n"
     "new_user,false\r\n"
     "A1,true\r\n"
     "A2,false\r\n"
     "A3,false\r\n"
     "A4,false\r\n"
     "A5,false\r\n"
     "A6,false\r\n"
     "A7,false\r\n"
     "A8,false\r\n"
     "B1,false\r\n"
     "B2,false\r\n"
     "B3,false\r\n"
     "B4,false\r\n"
     "B5,false\r\n"
     "B6,false\r\n"
     "B7,false\r\n"
     "B8,true\r\n"
     "C1,false\r\n"
     "C2,false\r\n"
     "C3,false\r\n"
     "C4,false\r\n"
     "C5,false\r\n"
     "C6,false\r\n"
     "C7,false\r\n"
     "C8,false\r\n"
     "D1,false\r\n"
     "D2,false\r\n"
     "D3,false\r\n"
     "D4,false\r\n"
     "D5,false\r\n"
     "D6,false\r\n"
     "D7,false\r\n"
     "D8,false\r\n"
     "deleted,true\r\n"
     "no_kill,false\r\n"
     "screen_clears,true\r\n"
     "more_prompt,false\r\n"
     "ignore_dl_hours,false\r\n"
     "ansi_graphics,false\r\n"
     "full_screen_editor,false\r\n"
     "mail_check,true\r\n"
     "new_files_check,false\r\n"
     "no_download_ratio,false\r\n"
     "full_screen_viewer,true\r\n"
     "birthday,1958-07-09\r\n"
     "birthday_text,07-09-58\r\n"
     "age,67\r\n"
     "sex,Female\r\n"
     "language,English\r\n"
     "screen_length,24\r\n"},
    {{"user", "MARA QUILL", "--format", "json", "--show-password"},
     R"golden({"age":67,"bank":500,"birthday":"1958-07-09","birthday_text":"07-09-58","data_number":"555-0612","domicile":"Port Ellery","download_kb":0,"downloads":0,"flags":{"A1":true,"A2":false,"A3":false,"A4":false,"A5":false,"A6":false,"A7":false,"A8":false,"B1":false,"B2":false,"B3":false,"B4":false,"B5":false,"B6":false,"B7":false,"B8":true,"C1":false,"C2":false,"C3":false,"C4":false,"C5":false,"C6":false,"C7":false,"C8":false,"D1":false,"D2":false,"D3":false,"D4":false,"D5":false,"D6":false,"D7":false,"D8":false},"highest_read":0,"language":"English","messages_posted":0,"name":"MARA QUILL","new_user":false,"password":"SECRET","record":1,"screen_length":24,"security_level":255,"settings":{"ansi_graphics":false,"deleted":true,"full_screen_editor":false,"full_screen_viewer":true,"ignore_dl_hours":false,"mail_check":true,"more_prompt":false,"new_files_check":false,"no_download_ratio":false,"no_kill":false,"screen_clears":true},"sex":"Female","times_on_line":12,"today_kb":0,"upload_kb":20,"uploads":1,"voice_number":"555-0812"}
)golden"},
    {{"user", "BOB, \"THE\" BUILDER", "--format", "json"}, BobJson},
    {{"visit", "--row", "1"}, R"golden(15-Mar-94 10:00  BOB, "THE" BUILDER online at 14400 baud
15-Mar-94 10:05  Message #12 entered in area 1
15-Mar-94 10:09  Download: TIDES.ZIP
15-Mar-94 10:30  BOB, "THE" BUILDER offline
****************************************

Messages 1 (del 0) --- Downloads 1 --- Uploads 0 (pvt 0) --- Pages 0
)golden"},
    {{"visit", "--caller", "BOB, \"THE\" BUILDER", "--format", "csv"},
     "line,text\r\n"
     "1,\"15-Mar-94 10:00  BOB, \"\"THE\"\" BUILDER online at 14400 baud\"\r\n"
     "2,15-Mar-94 10:05  Message #12 entered in area 1\r\n"
     "3,15-Mar-94 10:09  Download: TIDES.ZIP\r\n"
     "4,\"15-Mar-94 10:30  BOB, \"\"THE\"\" BUILDER offline\"\r\n"
     "5,****************************************\r\n"},
    {{"visit", "--row", "1", "--format", "json"},
     R"golden({"caller":{"date":"1994-03-15","date_text":"03-15-94","local":false,"log_off":"10:30","log_off_at":"1994-03-15T10:30","log_off_text":"10:30","log_on":"10:00","log_on_at":"1994-03-15T10:00","log_on_text":"10:00","name":"BOB, \"THE\" BUILDER","node":1,"record":2,"row":1,"speed":14400,"speed_text":"14400"},"lines":[
"15-Mar-94 10:00  BOB, \"THE\" BUILDER online at 14400 baud"
,"15-Mar-94 10:05  Message #12 entered in area 1"
,"15-Mar-94 10:09  Download: TIDES.ZIP"
,"15-Mar-94 10:30  BOB, \"THE\" BUILDER offline"
,"****************************************"
],"counts":{"downloads":1,"messages_deleted":0,"messages_entered":1,"private_uploads":0,"sysop_pages":0,"uploads":0}}
)golden"},
    {{"answers", "BOB, \"THE\" BUILDER"}, R"golden(** BOB, "THE" BUILDER answered 15-Mar-94
   Computer?  A 386
)golden"},
    {{"answers", "MARA QUILL", "--layout", "2", "--format", "csv"},
     "line,text\r\n"
     "1,User name : MARA QUILL\r\n"
     "2,\"  Q1 I built it.\"\r\n"},
    {{"answers", "ADA LOVELACE", "--format", "json"},
     R"golden({"layout":1,"name":"ADA LOVELACE","lines":[
"** ADA LOVELACE answered 15-Mar-94"
,"   Computer?  The Engine"
,"User name : MARA QUILL"
,"  Q1 I built it."
,"User name : ODETTE LAMARQUE"
,"  Q1 Not yet."
]}
)golden"},
    {{"errors"}, R"golden(Date    : 03-02-94 02:14:07
Version : Tarnwick 2.10, node 1
Error   : Carrier lost
Date    : 03-11-94 23:02:31
Version : Tarnwick 2.10, node 1
Error   : Modem did not answer
)golden"},
    {{"errors", "--format", "csv"},
     "line,text\r\n"
     "1,Date    : 03-02-94 02:14:07\r\n"
     "2,\"Version : Tarnwick 2.10, node 1\"\r\n"
     "3,Error   : Carrier lost\r\n"
     "4,Date    : 03-11-94 23:02:31\r\n"
     "5,\"Version : Tarnwick 2.10, node 1\"\r\n"
     "6,Error   : Modem did not answer\r\n"},
    {{"errors", "--format", "json"}, R"golden({"node":1,"lines":[
"Date    : 03-02-94 02:14:07"
,"Version : Tarnwick 2.10, node 1"
,"Error   : Carrier lost"
,"Date    : 03-11-94 23:02:31"
,"Version : Tarnwick 2.10, node 1"
,"Error   : Modem did not answer"
],"summary":{"errors":2,"first_date":"1994-03-02","first_date_text":"03-02-94","last_date":"1994-03-11","last_date_text":"03-11-94"}}
)golden"},
    {{"errors", "--summary"}, R"golden(Errors: 2
First date: 03-02-94
Last date: 03-11-94
)golden"},
    {{"errors", "--summary", "--format", "csv"},
     "node,errors,first_date,first_date_text,last_date,last_date_text\r\n"
     "1,2,1994-03-02,03-02-94,1994-03-11,03-11-94\r\n"},
    {{"errors", "--summary", "--format", "json"},
     R"golden({"node":1,"summary":{"errors":2,"first_date":"1994-03-02","first_date_text":"03-02-94","last_date":"1994-03-11","last_date_text":"03-11-94"}}
)golden"},
    {{"update-list"}, R"golden(MARA QUILL
BOB
)golden"},
    {{"update-list", "--format", "csv"},
     "name\r\n"
     "MARA QUILL\r\n"
     "BOB\r\n"},
    {{"update-list", "--format", "json"}, R"golden({"names":[
"MARA QUILL"
,"BOB"
]}
)golden"},

    // A list that is empty is a report: the empty document, status 0.
    {{"update-list"}, "", [](const std::string& system) { Empty(system + "MOX.SEC"); }},
    {{"update-list", "--format", "csv"},
     "name\r\n",
     [](const std::string& system) { Empty(system + "MOX.SEC"); }},
    {{"update-list", "--format", "json"},
     "{\"names\":[\n]}\n",
     [](const std::string& system) { Remove(system + "MOX.SEC"); }},
    {{"callers"},
     "Node  Row  Record  Name                                 Date      LogOn  LogOff  Speed\n",
     [](const std::string& system) { Empty(system + "NODE1/SLCALLER.BBS"); }},
    {{"callers", "--format", "csv"},
     "node,row,record,name,date,date_text,log_on,log_off,speed,speed_text,log_on_at,log_off_at\r\n",
     [](const std::string& system) {
       // Forty bytes are less than one caller record, and callers passes over such a tail and
       // prints the header alone. The same bytes make visit end with status 1 in status_test.cpp,
       // since it needs a call to show.
       fixture::WriteFile(system + "NODE1/SLCALLER.BBS", std::string(40, 'x'));  // no whole record
     }},
    {{"callers", "--all-nodes", "--format", "json"},
     "{\"callers\":[]}\n",
     [](const std::string& system) {
       // With --all-nodes a node that lacks its list is passed over without a word, as long as
       // some other node has one.
       Remove(system + "NODE1/SLCALLER.BBS");
       // Emptied and not removed: with the file gone from both nodes the report would end with
       // status 1, "not found on any node", in place of an empty array.
       Empty(system + "NODE2/SLCALLER.BBS");
     }},
    {{"errors", "--summary"},
     "Errors: 0\nFirst date: \nLast date: \n",
     [](const std::string& system) { Remove(system + "NODE1/ERRORS.LOG"); }},
    {{"errors", "--summary", "--format", "csv"},
     "node,errors,first_date,first_date_text,last_date,last_date_text\r\n1,0,,,,\r\n",
     [](const std::string& system) { Empty(system + "NODE1/ERRORS.LOG"); }},
    {{"errors", "--node", "2", "--format", "json"},
     R"golden({"node":2,"lines":[
],"summary":{"errors":0,"first_date":null,"first_date_text":"","last_date":null,"last_date_text":""}}
)golden"},
    // Cells a spreadsheet would take for formulas get a ' in front; numbers do not.
    {{"callers", "--node", "2", "--format", "csv"},
     "node,row,record,name,date,date_text,log_on,log_off,speed,speed_text,log_on_at,log_off_at\r\n"
     "2,1,4,''quoted,1994-03-15,03-15-94,10:40,10:50,9600,9600,1994-03-15T10:40,1994-03-15T10:"
     "50\r\n"
     "2,2,3,'+x-,1994-03-15,03-15-94,10:20,10:30,9600,9600,1994-03-15T10:20,1994-03-15T10:30\r\n"
     "2,3,2,-5,1994-03-15,03-15-94,10:00,10:10,9600,9600,1994-03-15T10:00,1994-03-15T10:10\r\n"
     "2,4,1,'@SUM(A1),1994-03-15,03-15-94,09:40,09:50,9600,9600,1994-03-15T09:40,1994-03-15T09:"
     "50\r\n"
     "2,5,0,'=1+2,1994-03-15,03-15-94,09:00,09:30,9600,9600,1994-03-15T09:00,1994-03-15T09:30\r\n",
     FormulaNames},
    // Node 1 is what the new-user level needs: without it the field is unknown,
    // and the record is printed without a word.
    {{"user", "BOB, \"THE\" BUILDER", "--format", "json"},
     R"golden({"age":40,"data_number":"","domicile":"","download_kb":0,"downloads":0,"flags":{"A1":false,"A2":false,"A3":false,"A4":false,"A5":false,"A6":false,"A7":false,"A8":false,"B1":false,"B2":false,"B3":false,"B4":false,"B5":false,"B6":false,"B7":false,"B8":false,"C1":false,"C2":false,"C3":false,"C4":false,"C5":false,"C6":false,"C7":false,"C8":false,"D1":false,"D2":false,"D3":false,"D4":false,"D5":false,"D6":false,"D7":false,"D8":false},"highest_read":0,"messages_posted":0,"name":"BOB, \"THE\" BUILDER","new_user":null,"record":2,"screen_length":24,"security_level":10,"settings":{"ansi_graphics":false,"deleted":false,"full_screen_editor":false,"ignore_dl_hours":false,"more_prompt":false,"no_kill":false,"screen_clears":false},"times_on_line":1,"today_kb":0,"upload_kb":0,"uploads":0,"voice_number":""}
)golden",
     [](const std::string& system) { Empty(system + "TOV.CFG"); }},
    // A name in other letter case: the one user it can be, said on standard error.
    {{"user", "bob, \"the\" builder", "--format", "json"},
     BobJson,
     {},
     "tov: no user bob, \"the\" builder in USERS.BBS; shown is \"BOB, \"THE\" BUILDER\", the same "
     "name in other letter case\n"},
};

// Runs the whole table through one fixture object, so SetUp serves just once and the loop itself
// must bring the BBS back before each case. The checks are EXPECT and not ASSERT, so one case that
// differs does not hide the ones after it.
TEST_F(ReportBbs, EveryReportPrintsItsGoldenOutputInEachFormat) {
  for (const GoldenCase& c : GoldenCases) {
    // A copy, because the table is const and the system directory is known only once SetUp has
    // made it.
    std::vector<std::string> args = c.Args;
    args.push_back(System);
    std::string shown;
    // Built from c.Args and not from args, which keeps the temporary directory out of the trace.
    // Some cases share their arguments, such as callers on the whole fixture and on an emptied
    // list; their traces read alike, and the expected text tells them apart.
    for (const std::string& arg : c.Args) shown += arg + " ";
    SCOPED_TRACE(shown);
    // Each case from the whole fixture, with its change.
    std::filesystem::remove_all(System);
    // Makes System as well, the parent that was just removed, and has to come before WriteBbs,
    // which writes files into these directories and makes none.
    std::filesystem::create_directories(NodeOne);
    std::filesystem::create_directories(NodeTwo);
    // Without a fresh BBS the cases would depend on their order. The case before the last empties
    // TOV.CFG, and the last one would then print new_user as null where BobJson has true.
    WriteBbs();
    // The test for an empty function is needed, as most cases have no change to make.
    if (c.Change) c.Change(System);
    // Taken of Root and not of System, so a file that a report dropped beside the system directory
    // would be noticed too.
    const auto before = Tree(Root);
    const RunResult result = RunTov(args);
    // The error text is added to the message because a status alone would not say why a report
    // ended early.
    EXPECT_EQ(result.Status, 0) << result.Err;
    // For nearly the whole table this demands silence, so a stray warning fails a case even when
    // its output is right.
    EXPECT_EQ(result.Err, c.Err);
    // Compares the bytes as they were written, line ends included: std::tmpfile opens its file in
    // binary mode, so a CR LF from the CSV arrives as two bytes.
    EXPECT_EQ(result.Out, c.Expected);
    // Equal trees mean no file added, removed or rewritten, as the time of last change is compared
    // beside the bytes. The comparison sits inside EXPECT_TRUE because EXPECT_EQ would print both
    // maps, file contents and all, when they differ.
    EXPECT_TRUE(Tree(Root) == before) << "a report changed a file of the BBS";
  }
}

}  // namespace
}  // namespace reports_test
