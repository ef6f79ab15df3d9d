// The subcommands of vrltool. Each gets the arguments after the program name (argv[0] is the
// subcommand) and returns the exit status.
#pragma once

#include <string>

namespace vrl {

class EngineSink;
class SongFileSink;

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;  // a failed load, save or play
constexpr int EXIT_USAGE = 2;   // a wrong command line
constexpr int EXIT_INTERRUPTED = 130;  // ended by Ctrl-C

int commandList(int argc, char** argv);
int commandInfo(int argc, char** argv);
int commandConvert(int argc, char** argv);
int commandPlay(int argc, char** argv);
int commandRecord(int argc, char** argv);
int commandSysEx(int argc, char** argv);
int commandPorts(int argc, char** argv);

// Start-up shared by the subcommands: track buffers with the sizes of VRLNPM.INI in the current
// folder (the defaults without one), the simulated interface and a cleared song. false after a
// message on standard error.
bool startCore();
void stopCore();
// The song file sink of vrltool: messages and the question on standard error as "K: text"
// (the question answered yes); no pointer or displays.
SongFileSink& toolSongSink();
// The engine sink of vrltool (startCore sets it): boxes as toolSongSink's messages, notifications to
// the command's headless main window and Bulk Dump window.
EngineSink& toolEngineSink();
// Loads path as the program does (native song or Standard MIDI File); true when loaded.
bool loadSongFile(const char* path);
// True when path ends in .VR or .MID (any letter case), the extensions a save can take.
bool isSaveName(const char* path);
// Saves the song under path in the format its extension names, as the program's save does;
// true when written.
bool saveSongFile(const char* path);
// Opens the driver (or the simulation) as start-up does: reset, UART mode, MIDI input, idle
// settings. false after a message on standard error; without input only a warning unless required.
bool openInterface(bool simulated, const std::string& socketPath, bool inputRequired);
// Resets the interface, ends MIDI input and closes the device, as the program's close does.
void closeInterface();
// Prints "E: text" for a wrong command line and returns EXIT_USAGE.
int usageError(const char* text);

// Prints "KIND: text" on standard error; error lines are counted.
void toolMessage(char kind, const std::string& text);
// The error lines printed so far.
int errorMessageCount();
// A text of the program (a box, a song file message) in the command line's words: one line,
// led by the file it is about, with the system's reason for an error number.
std::string commandLineWords(const char* text, const std::string& file);
// Boxes go to standard error in the command line's words, about file; a question is answered yes.
void installToolBoxes(const std::string& file);

// Checks before any work that OUT may be written: a new file in a folder the user can write, or
// an existing file the user could write that --force, a "y" on a terminal or being the song own
// (may be null) lets replace. false after the message.
bool mayWriteOutput(const char* out, bool force, const char* own);
// The save's question before replacing path: true when mayWriteOutput allowed it, else a message.
bool replaceAllowed(const std::string& path);

}  // namespace vrl
