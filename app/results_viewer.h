#pragma once

// The main window's way to the results viewer: after the "finished" box of a
// run is closed, a results window opens on what the run wrote.

namespace arflow {

class TForm1;
struct ViewerDialogs;

// The viewer's file dialogs and message box, run through the window's modal
// seam (Modals()), titled and shown as the window's own.
ViewerDialogs WindowViewerDialogs();

// Sets form.ShowResults so that every run that says "finished" opens a
// results window on what it wrote (in its output folder, when it has one),
// owned by the form, and has it work out the order table and the checks of
// the model from the run's samples, named by the run's channels.
void OpenResultsAfterRuns(TForm1& form);

}  // namespace arflow
