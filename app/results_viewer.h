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
// results window on its sample file's results, owned by the form.
void OpenResultsAfterRuns(TForm1& form);

}  // namespace arflow
