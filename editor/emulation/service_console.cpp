/*
 * Copies a console's screen cell by cell through its virtual methods, so a derived console can
 * keep both routines as they are.
 */
#include "editor/emulation/service_console.h"

namespace zantic {

SavedScreen ServiceConsole::SaveScreen() const {
  SavedScreen saved;
  saved.rows = Rows();
  saved.columns = Columns();
  saved.cells.reserve(size_t(saved.rows) * size_t(saved.columns));
  for (int row = 0; row < saved.rows; ++row) {
    for (int column = 0; column < saved.columns; ++column) saved.cells.push_back(CellAt(row, column));
  }
  saved.cursorRow = CursorRow();
  saved.cursorColumn = CursorColumn();
  return saved;
}

void ServiceConsole::RestoreScreen(const SavedScreen& saved) {
  for (int row = 0; row < saved.rows; ++row) {
    for (int column = 0; column < saved.columns; ++column) {
      // The order SaveScreen pushed them in: with 80 columns, cell (2, 5) is at 2 * 80 + 5 = 165.
      const ServiceCell& cell = saved.cells[size_t(row) * size_t(saved.columns) + size_t(column)];
      PutCell(row, column, cell.character, cell.attribute);
    }
  }
  SetCursor(saved.cursorRow, saved.cursorColumn);
}

}  // namespace zantic
