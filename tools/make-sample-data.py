#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes data/Data.txt, the sample catalogue, as a Windows-made file: CR LF, Windows-1252."""
import pathlib

HEADER = ["Game Name", "Creator", "Known Problem", "How to fix it", "Sound", "Date"]
RECORDS = [
    ("Starfall Outpost", "Bluewick Interactive", "Crashes on start with more than 4 GB of memory", "Use the compatibility setting for Windows 98", "SoundBlaster 16 or compatible", "1997"),
    ("Caverns of Méridor", "Ollenby Soft", "Text in the intro is garbled", "Set the display to 256 colours before starting", "General MIDI only", "1995"),
    ("Rustwater Rally", "Kettle Forge Games", "Runs far too fast on modern processors", "Limit the CPU speed with a slowdown tool", "PC speaker", "1993"),
    ("Harrowgate Manor", "Pellwick & Daughters", "Save games vanish after a restart", "Run the game from a folder you can write to", "SoundBlaster Pro", "1996"),
    ("Tidebreaker", "Nornfield Labs", "Mouse pointer stutters in menus", "Turn off mouse acceleration", "DirectSound, 44 kHz", "2001"),
    ("Gloamspire Tactics", "Quillon Works", "Black screen in full-screen mode", "Start in a window with the -windowed switch", "EAX 2.0", "2003"),
    ("Frostbarrow Tales", "Amberlane Studio", "Music stops after the first level", "Install the patch 1.2 from the game's CD", "Roland MT-32", "1992"),
    ("Pixel Gardener", "Little Wren Games", "The installer asks for a disk that does not exist", "Copy the CD to the hard disk and run setup from there", "SoundBlaster 16", "1998"),
    ("Obsidian Relay", "Corvane Digital", "Multiplayer lobby never connects", "Open the game's ports in the firewall", "DirectSound 3D", "2002"),
    ("Mossbank Racers", "Greyhollow", "Cars fall through the track on fast machines", "Lock the frame rate to 60 in the settings file", "A3D 1.0", "1999"),
    ("Lanternfall", "Bluewick Interactive", "Crash when a video plays", "Install an older video codec pack", "DirectSound", "2000"),
    ("Sable Dominion", "Ollenby Soft", "Wrong colours on the world map", "Reduce colour depth to 16 bit", "SoundBlaster AWE32", "1997"),
    ("Clockwork Harbour", "Tinmoth Games", "Keyboard does not answer in the shop", "Switch the keyboard layout to US English", "Gravis Ultrasound", "1994"),
    ("Whispering Fjörd", "Nornfield Labs", "Speech is out of step with the lips", "Set the sound card's rate to 22 kHz", "SoundBlaster 16", "1996"),
    ("Ember Legion", "Kettle Forge Games", "Game freezes on the loading screen", "Delete the shader cache and start again", "EAX 3.0", "2004"),
    ("Quietwood", "Amberlane Studio", "Subtitles never appear", "Turn subtitles on in the config file, not the menu", "DirectSound", "2005"),
    ("Starfall Outpost", "Bluewick Interactive", "Second release: the joystick is not found", "Calibrate the joystick in the control panel first", "SoundBlaster 16 or compatible", "1998"),
    ("Brightmere Station", "Corvane Digital", "Textures flicker on newer graphics cards", "Turn off anti-aliasing in the driver", "OpenAL", "2006"),
    ("Copperfield Derby", "Greyhollow", "Lap times are not saved", "Give the game's folder write permission", "DirectSound", "2001"),
    ("Nightjar Protocol", "Tinmoth Games", "Cut-scenes play without sound", "Install the game's own audio codec", "EAX 4.0", "2007"),
    ("Hollowreach", "Quillon Works", "Crash after the credits", "Ignore it: the game has saved by then", "OpenAL", "2008"),
    ("Drift of Ashes", "Little Wren Games", "Only runs as administrator", "Move the game out of Program Files", "XAudio2", "2009"),
    ("Ironmoor Siege", "Pellwick & Daughters", "Units stop moving in large battles", "Lower the unit limit in the options", "DirectSound", "2003"),
    ("Sunken Cathedral", "Ollenby Soft", "Puzzle in chapter 3 cannot be solved", "Apply patch 1.05, which fixes the lever", "General MIDI", "1995"),
    ("Vesper's Garden", "Amberlane Studio", "Fonts are too small on wide screens", "Set the resolution to 1024 x 768", "XAudio2", "2010"),
    ("Thornwall Keep", "Kettle Forge Games", "Game will not start from a CD copy", "Use the original CD or a disc image", "SoundBlaster Pro", "1994"),
    ("Moonlit Couriers", "Greyhollow", "Controller buttons are swapped", "Map the buttons again in the input settings", "XAudio2", "2011"),
    ("Glasswing", "Nornfield Labs", "Screen tearing in every scene", "Turn on vertical sync", "OpenAL", "2012"),
]

lines = ["\t".join(HEADER)] + ["\t".join(r) for r in RECORDS]
out = pathlib.Path(__file__).resolve().parent.parent / "data" / "Data.txt"
out.write_bytes(("\r\n".join(lines) + "\r\n").encode("cp1252"))
print(f"wrote {out}: {len(RECORDS)} records")
