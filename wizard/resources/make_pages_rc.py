#!/usr/bin/env python3
"""Writes the pages' dialog templates (a resource script) to standard output.

Every page comes in four layouts, named by suffix: "2" content over the whole
width, "" side picture at the left, "3" banner across the top, "4" side
picture with a white panel behind the content. The control ids are read from
wizard/page_controls.h so that the code and the templates cannot disagree.

    make_pages_rc.py wizard/page_controls.h > pages.rc
"""
import re
import sys

WIDTH, HEIGHT = 280, 202
BUTTON_W, BUTTON_H = 78, 13


def read_ids(header):
    ids = dict(re.findall(r"\b(kCtl\w+)\s*=\s*(\d+)", open(header, encoding="utf-8").read()))
    return {name[4:]: int(value) for name, value in ids.items()}


# The content area of each layout: left, top, width.
AREAS = {"": (98, 10, 174), "2": (12, 10, 256), "3": (20, 46, 248), "4": (98, 10, 174)}

STATIC = '"Static", SS_LEFT | SS_NOPREFIX, '
WRAPPED_STATIC = '"Static", SS_LEFT, '


def control(text, ident, klass_style, x, y, w, h, ex=0):
    tail = f", {ex}" if ex else ""
    return f'  CONTROL "{text}", {ident}, {klass_style}{x}, {y}, {w}, {h}{tail}'


def decoration(ids, suffix, height):
    """The pictures and panel of a layout, after the content so that they lie
    below it (they clip the controls above them)."""
    line = height - 28
    out = []
    if suffix in ("", "4"):
        out.append(control("", ids["SidePicture"], '"Static", SS_OWNERDRAW | WS_CLIPSIBLINGS, ', 0, 0, 88, line))
    if suffix == "4":
        out.append(control("", ids["WhitePanel"], '"Static", SS_OWNERDRAW | WS_CLIPSIBLINGS, ', 88, 0, WIDTH - 88, line))
    if suffix == "3":
        out.append(control("", ids["Banner"], '"Static", SS_OWNERDRAW | WS_CLIPSIBLINGS, ', 0, 0, WIDTH, 38))
    return out


def banner_texts(ids, suffix):
    if suffix != "3":
        return []
    return [control("", ids["BannerCaption"], '"Static", SS_OWNERDRAW, ', 10, 6, 220, 10),
            control("", ids["BannerSubtitle"], '"Static", SS_OWNERDRAW, ', 18, 17, 220, 18)]


def buttons(ids, height, next_button=True, cancel_button=True):
    y = height - 20
    # The etched line is drawn 2 pixels wider than asked.
    out = [control("", ids["Separator"], '"Static", SS_ETCHEDHORZ, ', 0, height - 28, WIDTH - 2, 1)]
    if next_button:
        # The row is right-aligned: without Cancel, Next takes its place.
        x = WIDTH - 7 - BUTTON_W - (7 + BUTTON_W if cancel_button else 0)
        out.append(control("", ids["Next"], '"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, ', x, y, BUTTON_W, BUTTON_H))
    if cancel_button:
        out.append(control("", ids["Cancel"], '"Button", BS_PUSHBUTTON | WS_TABSTOP, ',
                           WIDTH - 7 - BUTTON_W, y, BUTTON_W, BUTTON_H))
    return out


def content(page, ids, x, y, w, height):
    bottom = height - 36
    text = lambda h: control("", ids["Text"], WRAPPED_STATIC, x, y, w, h)
    if page == "LanguageDlg":
        return [text(24), control("", ids["Languages"],
                '"ListBox", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, ',
                x, y + 30, w, min(90, bottom - y - 30))]
    if page == "GreetingDlg":
        link_y = bottom - 10
        return [text(link_y - y - 4), control("", ids["GreetingLink"], '"SysLink", WS_TABSTOP, ', x, link_y, w, 10)]
    if page in ("LicenseDlg", "ReadmeDlg"):
        return [text(18), control("", ids["TextBox"],
                '"Edit", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP, ',
                x, y + 22, w, bottom - y - 22)]
    if page in ("ChooseDirDlg", "StartMenuDlg"):
        out = [text(40),
               control("", ids["Folder"], '"Edit", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, ', x, y + 48, w - 62, 14),
               control("", ids["Browse"], '"Button", BS_PUSHBUTTON | WS_TABSTOP, ', x + w - 58, y + 48, 58, 14)]
        if page == "ChooseDirDlg":
            out += [control("", ids["SpaceRequired"], STATIC, x, y + 72, w, 10),
                    control("", ids["SpaceAvailable"], STATIC, x, y + 84, w, 10)]
        return out
    if page == "ProgressDlg":
        return [text(30), control("", ids["Status"], STATIC, x, y + 40, w, 10),
                control("", ids["ProgressBar"], '"msctls_progress32", WS_BORDER, ', x, y + 54, w, 12)]
    if page == "SummaryDlg":
        # Placed at their positions (and shown) by the page as the choices say.
        boxes = ["FinishLaunch", "FinishOpenFile1", "FinishOpenFile2", "FinishViewLog"]
        return [text(20)] + [control("", ids[b], '"Button", BS_AUTOCHECKBOX | WS_TABSTOP, ', x, y + 30 + 14 * i, w, 9)
                             for i, b in enumerate(boxes)]
    raise ValueError(page)


def dialog(name, controls, width, height, visible=False):
    style = "DS_SHELLFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU"
    lines = [f"{name.upper()} DIALOGEX 0, 0, {width}, {height}", f"STYLE {style}",
             'FONT 8, "MS Shell Dlg", 0, 0, 1', "BEGIN"] + controls + ["END", ""]
    return "\n".join(lines)


PAGES = ["LanguageDlg", "GreetingDlg", "LicenseDlg", "ReadmeDlg", "ChooseDirDlg", "StartMenuDlg",
         "ProgressDlg", "SummaryDlg"]


def main():
    ids = read_ids(sys.argv[1])
    out = ["// Written by wizard/resources/make_pages_rc.py; do not edit.", '#include <windows.h>',
           '#include <commctrl.h>', ""]
    for page in PAGES:
        for suffix in ("", "2", "3", "4"):
            if page == "GreetingDlg" and suffix == "2":
                continue  # layout 0 greets with a message box
            height = 152 if (page, suffix) == ("GreetingDlg", "3") else HEIGHT
            x, y, w = AREAS[suffix]
            controls = banner_texts(ids, suffix) + content(page, ids, x, y, w, height)
            controls += buttons(ids, height, next_button=page != "ProgressDlg", cancel_button=page != "SummaryDlg")
            controls += decoration(ids, suffix, height)
            out.append(dialog(page + suffix, controls, WIDTH, height))
    out.append(dialog("MustUninstall", [
        control("", ids["Text"], WRAPPED_STATIC, 12, 10, 236, 44),
        control("", ids["Next"], '"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, ', 82, 62, BUTTON_W, BUTTON_H),
        control("", ids["Cancel"], '"Button", BS_PUSHBUTTON | WS_TABSTOP, ', 167, 62, BUTTON_W, BUTTON_H)], 260, 82))
    out.append(dialog("EnterPassword", [
        control("", ids["Text"], WRAPPED_STATIC, 12, 10, 236, 26),
        control("", ids["PasswordLabel"], STATIC, 12, 42, 60, 10),
        control("", ids["Password"], '"Edit", ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, ', 74, 40, 174, 13),
        control("", ids["Next"], '"Button", BS_DEFPUSHBUTTON | WS_TABSTOP, ', 82, 62, BUTTON_W, BUTTON_H),
        control("", ids["Cancel"], '"Button", BS_PUSHBUTTON | WS_TABSTOP, ', 167, 62, BUTTON_W, BUTTON_H)], 260, 82))
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main()
