// A tool's surroundings without a main window: a document, a session, the grid view on a bare
// image control (its redraw paints the current group; its pointer and click requests are
// recorded), scripted prompts, and a link worker on the recording controller library.
#pragma once

#include "app/DemoGridView.h"
#include "app/ImageView.h"
#include "design/DesignDocument.h"
#include "design/GridView.h"
#include "design/WiringSession.h"
#include "link/CommSettings.h"
#include "link/LinkWorker.h"
#include "tests/TestSupport.h"

#include <QScrollArea>
#include <QStringList>
#include <QWidget>
#include <memory>

struct TToolBench {
    TDesignDocument Document;
    TWiringSession Session{Document};
    QWidget Window; // owns the dialogs and menus of the tool
    TImageView* View = nullptr;
    QScrollArea* Box = nullptr; // the scrolling area round the view, when asked for
    TDemoGridView* Grid = nullptr;
    TScriptedPrompts Prompts;
    QStringList Requests; // "point c r", "click b c r" (b: 1 left, 2 right), in view pixels
    int Redraws = 0;
    std::unique_ptr<TLinkWorker> Link;

    // A width x height grid at magnification step; with a box size, the view lies in a
    // scrolling area of that size as in the window.
    TToolBench(int width, int height, int step, const QSize& box = QSize())
    {
        TDesignHeader header = Document.Header();
        header.Width = width;
        header.Height = height;
        auto groups = NewGroups();
        Document.SetDesign(header, *groups);
        Session.SetStep(step);
        if (box.isValid()) {
            Box = new QScrollArea(&Window);
            Box->setWidgetResizable(false);
            Box->setFrameStyle(QFrame::NoFrame);
            Box->resize(box);
            auto* canvas = new QWidget;
            View = new TImageView(canvas);
            Box->setWidget(canvas);
        } else {
            View = new TImageView(&Window);
        }
        View->setFocusPolicy(Qt::StrongFocus);
        TDemoGridView::THandlers handlers;
        handlers.Redraw = [this] { Redraw(); };
        handlers.Move = [this](int x, int y) {
            Requests << QStringLiteral("point %1 %2").arg(x).arg(y);
        };
        handlers.Up = [this](Qt::MouseButton button, int x, int y) {
            Requests << QStringLiteral("click %1 %2 %3").arg(int(button)).arg(x).arg(y);
        };
        Grid = new TDemoGridView(*View, Box, Session, handlers, &Window);
        Redraw();
    }

    // Paints the current group as the window's full redraw does.
    void Redraw()
    {
        ++Redraws;
        const TDesignHeader& header = Document.Header();
        DrawGridBackground(View->Picture, header.Width, header.Height, Session.Step());
        DrawGridCells(View->Picture, Session.CurrentBlock(), header, Session.Step(),
                      Session.Point());
        View->resize(View->Picture.size());
        View->update();
    }

    // Opens a link on the recording library; gDllCalls is cleared after the opening.
    void OpenLink()
    {
        Link = std::make_unique<TLinkWorker>(RecordingDll(), kLinkNumber);
        TLinkRequest open;
        open.Kind = QStringLiteral("open");
        open.NeedsOpenLink = false;
        open.Calls = {TLinkCall::MakeNetInitial("", "127.0.0.1", 200, 0, 5005)};
        Link->Post(std::move(open));
        Link->WaitIdle(5000);
        gDllCalls.clear();
    }
};
