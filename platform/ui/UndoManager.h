// orvo::UndoManager: a stack of undo actions and a stack of redo actions, with a limit on the
// number of undo levels kept (0: no limit), held by std::shared_ptr.
//
// registerUndo() pushes an action onto the undo stack (dropping the oldest beyond the limit) and
// empties the redo stack, unless it is called while an undo runs: then it goes onto the redo
// stack; during a redo, onto the undo stack. undo() and redo() run the top action, if any, and
// then post kDidUndoNotification or kDidRedoNotification (object: this manager) on the
// process-wide notification centre. They post even when the stack was empty: owners that keep
// their own one-level editing model (the sign-in forms) act on the notification itself.
//
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace orvo {

class UndoManager : public std::enable_shared_from_this<UndoManager> {
public:
    using Action = std::function<void()>;

    static constexpr const char* kDidUndoNotification = "UndoManagerDidUndoChangeNotification";
    static constexpr const char* kDidRedoNotification = "UndoManagerDidRedoChangeNotification";

    UndoManager() = default;
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    std::size_t levelsOfUndo() const { return levels_; }
    void setLevelsOfUndo(std::size_t levels);

    void registerUndo(Action action);
    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    void undo();
    void redo();
    void removeAllActions();

private:
    enum class Phase { idle, undoing, redoing };

    void trim();

    std::size_t levels_ = 0;
    std::deque<Action> undoStack_;
    std::deque<Action> redoStack_;
    Phase phase_ = Phase::idle;
};

}  // namespace orvo
