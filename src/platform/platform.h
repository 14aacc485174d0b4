// The seam between the engine and the operating system.
//
// Everything above src/platform/ is portable; only win32/ and posix/ include
// system headers. Each operation here is a thin forward to one system call
// (or a short sequence of them); logic that both sides would need lives in
// the engine, not here.
//
// Names come as a pair: a narrow name and an optional UTF-16 name (null or
// empty counts as absent). The Win32 side calls the wide ("W") function when
// the wide name is present and the system is NT-class, else the narrow ("A")
// one. The POSIX side uses the wide name converted to UTF-8 when present,
// else the narrow name (UTF-8 on Linux), and maps '\' to '/' on the way in,
// so archived names keep their Windows separators up to the last moment.
//
// Names relative to the current folder are the extraction's names below its
// destination. Every call that changes a name (creates, opens for update,
// deletes, renames, sets times or attributes) and getAttributes reach such a
// name without following a symbolic link on the way, and never write through
// a link in the name's own place: createFile replaces the link, the others
// act on the link itself or fail. Both sides; on Win32 a link is any
// reparse point (symbolic link or junction).
//
// Sections: memory, last error, names shown to the user, files, folders and
// attributes, directory search, times, code pages, security descriptors and
// streams, process and environment, clock, terminal.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace vek {

using WideChar = char16_t;  // one UTF-16 unit, also on systems where wchar_t is 32-bit

namespace platform {

// ---- Memory: the process heap. allocate returns null on failure; release(null) does nothing.
void* allocate(size_t size);
void* reallocate(void* block, size_t size);
void release(void* block);

// ---- Last error: the system's error value of the calling thread (Win32 GetLastError;
// errno mapped to the matching Win32 values on POSIX for the few the engine tests).
constexpr uint32_t errorFileNotFound = 2;
constexpr uint32_t errorPathNotFound = 3;
constexpr uint32_t errorAlreadyExists = 183;
uint32_t lastError();
void setLastError(uint32_t value);

// ---- Names as the user reads them. The engine's names separate folders with
// '\', as the archive does; a line or question that shows them uses the
// system's own separator instead: '/' on POSIX (the same mapping every name
// gets on its way to the system), unchanged on Windows. Rewrites text in place.
void useSystemSeparators(char* text);

// ---- Files
using FileHandle = intptr_t;
constexpr FileHandle invalidFile = -1;

// Opens an existing file for reading (or reading and writing when forUpdate).
// shareWrite lets other openers write meanwhile (ignored on POSIX).
FileHandle openExistingFile(const char* name, const WideChar* wideName, bool forUpdate, bool shareWrite);
// Creates a file or truncates an existing one, for reading and writing.
FileHandle createFile(const char* name, const WideChar* wideName);
// Reads up to count bytes; *done receives the number read (0 at the end).
bool readFile(FileHandle file, void* buffer, uint32_t count, uint32_t* done);
// Writes count bytes in one call; *done receives the number written, also on failure.
bool writeFile(FileHandle file, const void* data, uint32_t count, uint32_t* done);
// origin: 0 from the start, 1 from the current position, 2 from the end.
bool seekFile(FileHandle file, int64_t offset, int origin, int64_t* newPosition);
// Cuts or extends the file at the current position.
bool setFileEnd(FileHandle file);
// Cuts or extends the file to length bytes; the position stays where it was.
bool setFileLength(FileHandle file, int64_t length);
bool closeFile(FileHandle file);
bool isCharDeviceOrPipe(FileHandle file);
// While on, the folders walked to reach a name are kept open for the next
// name in the same folder (where the system walks them at all); a delete,
// rename or change of the current folder forgets them. The extraction turns
// it on for its run only: another caller may change the current folder.
void rememberWalkedFolders(bool remember);

// File times are UTC counts of 100 ns since 1601-01-01 (the Win32 FILETIME value).
// A null pointer leaves that time as it is.
bool setFileTimes(FileHandle file, const uint64_t* created, const uint64_t* accessed, const uint64_t* modified);
// Sets the times of a file or folder by name (the folder form needs no data access).
bool setPathTimes(const char* name, const WideChar* wideName, const uint64_t* created,
                  const uint64_t* accessed, const uint64_t* modified);

// ---- Folders and attributes (Win32 attribute bits; see file_system.h for the ones used)
constexpr uint32_t invalidAttributes = 0xFFFFFFFFu;
constexpr uint32_t attributeReadOnly = 0x01;
constexpr uint32_t attributeHidden = 0x02;
constexpr uint32_t attributeSystem = 0x04;
constexpr uint32_t attributeDirectory = 0x10;
constexpr uint32_t attributeArchive = 0x20;
// The name is a symbolic link (or a junction) itself; the other bits describe
// what it points to, where that exists. Set by the system on Win32 and by
// the POSIX side alike, so the engine can refuse to extract through it.
constexpr uint32_t attributeReparsePoint = 0x400;
// POSIX only: the low 12 bits of the mode travel in the high half of the value,
// marked by this bit, so a Unix host's permissions survive the round trip.
constexpr uint32_t attributeUnixModeFlag = 0x80000000u;

uint32_t getAttributes(const char* name, const WideChar* wideName);
bool setAttributes(const char* name, const WideChar* wideName, uint32_t attributes);
bool deleteFile(const char* name, const WideChar* wideName);
bool removeFolder(const char* name, const WideChar* wideName);
// Moves a file or folder; fails (errorAlreadyExists) when `to` exists, as a Win32 move does.
bool renameFile(const char* from, const WideChar* wideFrom, const char* to, const WideChar* wideTo);
// Creates one folder. On failure lastError() tells why (errorPathNotFound when
// the parent is missing, errorAlreadyExists when the name is taken).
bool createFolder(const char* name, const WideChar* wideName);
// Creates one folder that only the current user may enter (POSIX mode 0700;
// default security on Windows). Fails when the name exists.
bool createPrivateFolder(const char* name);
// The absolute form of a path; false when it does not fit.
bool fullPathOf(const char* name, char* output, size_t capacity);
bool currentFolder(char* output, size_t capacity);
bool setCurrentFolder(const char* name);
// The folder for temporary files, with a trailing separator.
bool tempFolder(char* output, size_t capacity);
// Case-insensitive comparison in the user's locale: 0 equal, -1 a sorts first,
// 1 b sorts first, -2 when the comparison fails. length -1: up to the terminator.
int compareNoCase(const char* a, const char* b, int length);

// ---- Directory search (Win32 FindFirstFile semantics: the search path is a
// folder part plus a name part that may hold '*' and '?').
using SearchHandle = intptr_t;
constexpr SearchHandle invalidSearch = -1;

struct SearchEntry {
  char name[1024];        // the found name alone, without its folder (narrow form)
  WideChar wideName[1024];  // the same in UTF-16 (empty where the system keeps none)
  char shortName[14];     // the 8.3 alternate name, empty when there is none
  uint64_t size;
  uint32_t attributes;
  uint64_t created, accessed, modified;  // raw UTC file times; created is 0 where the system keeps none
};

// Starts a search; fills the first entry. invalidSearch when nothing matches.
SearchHandle findFirst(const char* searchPath, const WideChar* wideSearchPath, SearchEntry* entry);
bool findNext(SearchHandle search, SearchEntry* entry);
void findClose(SearchHandle search);

// ---- Times
struct CalendarTime {
  int32_t year, month, day, hour, minute, second;
};
// A local calendar time to a UTC file time. The sub-second remainder (100 ns
// units) is added before the zone shift. False for dates the system rejects.
bool localTimeToFileTime(const CalendarTime& local, uint32_t remainder, uint64_t* utc);
// A UTC file time to the local calendar; *remainder gets the 100 ns units below the second.
bool fileTimeToLocalTime(uint64_t utc, CalendarTime* local, uint32_t* remainder);
// The current time as a UTC file time.
uint64_t currentFileTime();

// ---- Code pages. "Narrow" is the ANSI code page on Windows and UTF-8 on POSIX;
// "OEM" is the OEM code page on Windows and code page 437 on POSIX.
// Fills leadBytes[b] with 1 for each byte b that starts a two-byte character of
// the narrow code page; returns whether the code page has characters above one byte.
bool narrowLeadBytes(uint8_t leadBytes[256]);
// Conversions of terminated strings; the output is always terminated and never
// longer than its capacity (bytes or units). False when it does not fit or fails.
bool wideToNarrow(const WideChar* source, char* output, size_t capacity);
bool narrowToWide(const char* source, WideChar* output, size_t capacity);
// OEM text to narrow and back; output may equal source when it has room.
bool oemToNarrow(const char* source, char* output, size_t capacity);
bool narrowToOem(const char* source, char* output, size_t capacity);
// Upper-cases one OEM character.
uint8_t upperOemChar(uint8_t character);
// The major version when the system is NT-class (Win32); a fixed non-zero value on POSIX.
int32_t ntVersion();

// ---- Security descriptors and alternate data streams (NTFS)
// Whether files carry Windows security descriptors and alternate data
// streams ("file:name"): an NT-class Win32; never POSIX.
bool keepsSecurityAndStreams();
// Enables the named privileges in the process's token (Win32
// OpenProcessToken, LookupPrivilegeValueA, AdjustTokenPrivileges);
// granted[i] tells whether names[i] was really assigned. False when the
// token cannot be opened (always on POSIX).
bool enablePrivileges(const char* const* names, bool* granted, int count);
// Sets parts of a file's security descriptor (Win32 SetFileSecurityW/A;
// information: the OWNER/GROUP/DACL/SACL_SECURITY_INFORMATION bits) from a
// self-relative descriptor. POSIX: false, lastError errorNotSupported.
constexpr uint32_t errorNotSupported = 50;
bool setFileSecurity(const char* name, const WideChar* wideName, uint32_t information, const void* descriptor);

// ---- Process and environment
// The command line as one text, Windows style: the program name (quoted when
// it holds blanks) and the arguments. On POSIX it is rebuilt from argv, which
// the front end hands over with setArguments before anything reads it.
const char* commandLine();
void setArguments(int argc, char** argv);
// The full path of the running program file.
bool moduleFilePath(char* output, size_t capacity);
// The value of an environment variable; false when it is not set or does not fit.
bool getEnvironment(const char* name, char* output, size_t capacity);
bool setEnvironment(const char* name, const char* value);
// Replaces every %NAME% reference to a set variable by its value (Win32
// ExpandEnvironmentStrings). A reference to an unset variable stays as
// written, and so does a lone '%'. The result is cut at capacity-1
// characters; false when it had to be cut or the expansion failed.
bool expandEnvironment(const char* source, char* output, size_t capacity);
// Ends the process at once with the given code; standard output is flushed first.
[[noreturn]] void exitProcess(uint32_t code);

// ---- Clock: milliseconds from an arbitrary start, wrapping at 2^32.
uint32_t tickCount();

// ---- Terminal: the console module asks its questions here.
// Streams: 0 standard input, 1 standard output, 2 standard error.
bool isTerminal(int stream);
// Reads one line from standard input without its line end; the rest of a
// line longer than the buffer is dropped. hideInput turns the echo off while
// reading (passwords). False at the end of input or on failure (empty output).
bool readTerminalLine(char* output, size_t capacity, bool hideInput);

// ---- Shell services: the script's programs, folder trees, the program
// files folder, remembered destinations, special folders and shortcuts.

// Bits 16..27 of an attribute value marked with attributeUnixModeFlag hold the mode.
constexpr uint32_t attributeUnixModeShift = 16;
// The permission bits an archived Unix mode may give an extracted entry: 0
// where files carry no Unix mode (Win32), else 0777 less the user's file
// creation mask, as for any file the user creates.
uint32_t unixModeMask();

using ProcessHandle = intptr_t;
constexpr ProcessHandle noProcess = 0;

// Starts a program, document or setup information file as the shell does
// (Win32 ShellExecuteExA). verb null is the file type's default; parameters
// may be empty; the current folder and the environment are inherited.
// showErrors lets the system report a failure itself (Win32 its error box,
// POSIX a line on standard error). POSIX: an executable file runs with the
// parameters split by the Windows command-line rules; a name without a
// folder that is no file here is looked up in PATH; any other existing file
// is opened with xdg-open. True when started; *process gets the process to
// wait for, or noProcess when the system gave none.
bool shellExecute(const char* verb, const char* file, const char* parameters, bool showErrors,
                  ProcessHandle* process);
// Gives a started program up to timeout ms to become idle (nothing on POSIX).
void waitForInputIdle(ProcessHandle process, uint32_t timeout);
// Waits at most timeout ms for the process to end; true once it has ended.
bool waitForProcess(ProcessHandle process, uint32_t timeout);
// Lets go of the process; it runs on.
void closeProcess(ProcessHandle process);
void sleepMilliseconds(uint32_t milliseconds);

// The native window published as runState.dialogWindow: visibility, and the
// message queue of the thread (POSIX: there is no window; nothing to do).
bool isWindowVisible(void* window);
void showWindow(void* window, bool show);
// Takes one pending message off the queue without dispatching it.
void discardPendingMessage();

// Deletes a folder with everything in it (Win32 SHFileOperationA, silent,
// not to the recycle bin; POSIX never follows a symbolic link out of it).
bool removeFolderTree(const char* name);
// Registers an entry for deletion at the next restart (Win32 MoveFileExA
// with MOVEFILE_DELAY_UNTIL_REBOOT). False where the system has no such
// thing (POSIX).
bool deleteAtRestart(const char* name);

// The folder programs are installed to: Win32 "ProgramFilesDir" of
// HKLM\Software\Microsoft\Windows\CurrentVersion; Linux $XDG_DATA_HOME,
// else ~/.local/share. False (output empty) when there is none.
bool programFilesFolder(char* output, size_t capacity);
// Remembered destinations, one text value per name: Win32 the values of
// HKCU\Software\Vekpack SFX; Linux the file "destinations" in
// $XDG_CONFIG_HOME/vekpack-sfx (else ~/.config/vekpack-sfx).
bool readRememberedDestination(const char* name, char* output, size_t capacity);
bool writeRememberedDestination(const char* name, const char* value);

enum class SpecialFolder { programs, startMenu, startup, desktop };
// The user's special folder (Win32 CSIDL_PROGRAMS, CSIDL_STARTMENU,
// CSIDL_STARTUP, CSIDL_DESKTOPDIRECTORY; Linux $XDG_DATA_HOME/applications
// for the first two, $XDG_CONFIG_HOME/autostart, and the XDG desktop folder).
bool specialFolderPath(SpecialFolder folder, char* output, size_t capacity);
// Writes a shortcut to target at shortcutPath (Win32 a shell link with the
// target's folder as working folder; Linux a freedesktop launcher whose
// file name has ".desktop" in place of ".lnk"). description, arguments and
// iconFile may be null.
bool createShortcut(const char* target, const char* shortcutPath, const char* description,
                    const char* arguments, const char* iconFile);
// Tells the shell that a folder's contents changed (nothing on POSIX).
void notifyFolderChanged(const char* folder);

// Whether the program has a dialog resource of this name (POSIX: never).
bool hasDialogResource(const char* name);
// Whether HTML documents for the browser view are written in UTF-8 (every
// NT-class system and Windows 98 or later; always on POSIX).
bool htmlDocumentsInUtf8();
// Narrow text to UTF-8; the output is always terminated. False when it does
// not fit or the conversion fails.
bool narrowToUtf8(const char* source, char* output, size_t capacity);

}  // namespace platform
}  // namespace vek
