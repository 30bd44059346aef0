#pragma once
// Starting programs with the signed-in user's own rights. The package runs with administrator
// rights (its manifest asks for them), and whatever it starts would inherit them: Bramble would run
// elevated until the user restarts it, and so would the browser. When the package is elevated and
// the user's desktop shell is not, programs are started as children of the shell's process, with
// its rights; otherwise they are started as usual.
#include <string>

enum class StartRoute {
    Direct,        // a child of this process, with its rights
    ThroughShell,  // a child of the desktop shell's process, with the user's normal rights
};

struct RightsPicture {
    bool elevated = false;       // this process runs with administrator rights
    bool shellRunning = false;   // the signed-in user's desktop shell runs
    bool shellElevated = false;  // ...and with administrator rights too
};

StartRoute ChooseStartRoute(const RightsPicture& rights);
// This process's rights and the desktop shell's, as Windows reports them now.
RightsPicture CurrentRights();
// The process of the desktop shell (its desktop window's); 0 when none runs.
unsigned long ShellProcessId();

// Starts `program` (a full path) without arguments, in `folder`, in a normal window that takes the
// focus, not waited for. A program that cannot be started raises a Failure naming it.
void StartProgram(const std::wstring& program, const std::wstring& folder, StartRoute route);
// The same as a child of the process `parentProcessId` (the route through the shell, with that
// process's rights).
void StartProgramAsChildOf(unsigned long parentProcessId, const std::wstring& program, const std::wstring& folder);
// The same, by the route the rights call for.
void StartProgramWithUserRights(const std::wstring& program, const std::wstring& folder);

// Opens `address` (http or https) in the user's browser, by the route the rights call for.
void OpenAddressWithUserRights(const std::wstring& address);
void OpenAddress(const std::wstring& address, StartRoute route);
