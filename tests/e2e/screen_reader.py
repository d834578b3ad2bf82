#!/usr/bin/python3
"""What a screen reader such as Orca would say while telvarin is used, read through AT-SPI.

Listens for the program's window activations and focus changes and writes one line per
announcement to SPEECH: a window by its name and role (an alert or a dialog also by the
texts in it that label nothing, which a reader reads out when it appears), a focused
control by its name, role, states and text; a password field by how many characters it
holds and whatever text it gives for them. Each window activated is also written out
whole to TREE, one JSON line: its controls with role, name, states and the texts that
label them. Writes SPEECH.ready once it listens.
Usage: screen_reader.py APPLICATION SPEECH TREE
"""
import json
import sys

import pyatspi

application, speech_path, tree_path = sys.argv[1:4]
speech = open(speech_path, "a", encoding="utf-8")
tree = open(tree_path, "a", encoding="utf-8")


def ours(accessible):
    try:
        return accessible.getApplication().name == application
    except Exception:  # gone meanwhile
        return False


def labelled_by(accessible):
    names = []
    for relation in accessible.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return names


def labels_something(accessible):
    return any(r.getRelationType() == pyatspi.RELATION_LABEL_FOR for r in accessible.getRelationSet())


def text_of(accessible):
    try:
        text = accessible.queryText()
    except NotImplementedError:
        return ""
    value = text.getText(0, text.characterCount)
    if accessible.getRole() == pyatspi.ROLE_PASSWORD_TEXT and text.characterCount:
        # How many characters the field holds, as a reader tells it; and whatever text the
        # field gives for them, which a reader would say too.
        return " | ".join(filter(None, [f"{text.characterCount} characters", value]))
    return value


def states_of(accessible):
    states = accessible.getState()
    said = []
    if accessible.getRole() in (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON):
        said.append("checked" if states.contains(pyatspi.STATE_CHECKED) else "not checked")
    if states.contains(pyatspi.STATE_READ_ONLY):
        said.append("read only")
    return said


def descendants(accessible):
    for child in accessible:
        if child is None:
            continue
        yield child
        yield from descendants(child)


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def say(line):
    speech.write(line + "\n")
    speech.flush()


def on_activate(event):
    window = event.source
    if not ours(window):
        return
    words = [window.name, window.getRoleName()]
    if window.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG):
        words += [c.name for c in descendants(window)
                  if c.getRole() == pyatspi.ROLE_LABEL and showing(c) and c.name and not labels_something(c)]
    say("window: " + " | ".join(words))
    controls = [{"role": c.getRoleName(), "name": c.name, "labelled_by": labelled_by(c), "states": states_of(c)}
                for c in descendants(window) if showing(c)]
    tree.write(json.dumps({"window": window.name, "role": window.getRoleName(), "controls": controls},
                          ensure_ascii=False) + "\n")
    tree.flush()


def on_focus(event):
    if event.detail1 != 1 or not ours(event.source):
        return
    control = event.source
    words = [control.name, control.getRoleName()] + states_of(control)
    value = text_of(control) if control.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_PASSWORD_TEXT) else ""
    if value:
        words.append(value)
    say("focus: " + " | ".join(words))


pyatspi.Registry.registerEventListener(on_activate, "window:activate")
pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
with open(speech_path + ".ready", "w") as ready:
    ready.write("ready\n")
pyatspi.Registry.start()
