/*
 * Runs registered actions from the top of two stacks, each action once. An action is expected to
 * register its own inverse while it runs, and phase_, set around the call, tells registerUndo()
 * which stack that inverse belongs on.
 */
#include "platform/ui/UndoManager.h"

#include "platform/notify/NotificationCenter.h"

namespace orvo {

void UndoManager::setLevelsOfUndo(std::size_t levels) {
    levels_ = levels;
    trim();
}

void UndoManager::registerUndo(Action action) {
    switch (phase_) {
        case Phase::undoing:
            redoStack_.push_back(std::move(action));
            return;
        case Phase::redoing:
            // The redo stack is left alone here, so further redos stay possible; only a fresh
            // action in the idle phase empties it.
            undoStack_.push_back(std::move(action));
            break;
        case Phase::idle:
            undoStack_.push_back(std::move(action));
            redoStack_.clear();
            break;
    }
    trim();
}

void UndoManager::undo() {
    if (!undoStack_.empty()) {
        // Taken off the stack before it runs, because the action may itself register and change
        // the stacks.
        Action action = std::move(undoStack_.back());
        undoStack_.pop_back();
        phase_ = Phase::undoing;
        action();
        phase_ = Phase::idle;
    }
    NotificationCenter::defaultCenter()->post(kDidUndoNotification, shared_from_this());
}

void UndoManager::redo() {
    if (!redoStack_.empty()) {
        Action action = std::move(redoStack_.back());
        redoStack_.pop_back();
        phase_ = Phase::redoing;
        action();
        phase_ = Phase::idle;
    }
    NotificationCenter::defaultCenter()->post(kDidRedoNotification, shared_from_this());
}

void UndoManager::removeAllActions() {
    undoStack_.clear();
    redoStack_.clear();
}

void UndoManager::trim() {
    // With 2 levels and three actions, the one at the front, the oldest, goes.
    while (levels_ != 0 && undoStack_.size() > levels_) {
        undoStack_.pop_front();
    }
}

}  // namespace orvo
