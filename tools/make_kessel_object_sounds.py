#!/usr/bin/env python3
"""Writes the earlier game's object and level-end sounds and their part of its sound list.

    python3 tools/make_kessel_object_sounds.py
    python3 tools/make_kessel_demo_archive.py     # merges the list, packs the demo

The sounds the level objects and the play screen ask for by group that no
other part ships: the goal room filling (20), a touch spout's valve opening
and closing (90, 91), a moving object's motor (110, loop), the level-end
jingles for one, two and three saved bobbers (130-132), a bobber's filling
hum (284, loop), the hidden trigger's chime (290) and a grimy wall washed
clean (302), and a bomb's fuse flaring (60) and blast (61). Short synthesized
sounds on the helpers of make_kessel_world_sounds.py, written as
Content/Kessel/Audio/Sfx/object_*.wav and listed in
tools/kessel_parts/lead.sounds.xml. Every run writes the same files.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_kessel_world_sounds as W  # noqa: E402
import make_sounds as S  # noqa: E402

PART = os.path.join(HERE, "kessel_parts", "lead.sounds.xml")

# A major arpeggio per jingle: more bobbers saved, a longer climb.
JINGLES = {130: [523, 659, 784], 131: [523, 659, 784, 1047], 132: [523, 659, 784, 1047, 1319, 1568]}


def sound_list():
    groups = [
        (20, "The goal room filling with water.", True,
         [("object_room_fill_loop.wav", W.looped(W.mix(W.filtered_noise(0.6, 71, 0.3, 0.35),
                                                        W.hum(140, 0.6, 0.08)), swells=3))]),
        (90, "A touch spout's valve opens under the finger.", False,
         [("object_valve_open.wav", W.mix(S.chirp(300, 620, 0.12, 0.35), S.burst(0.08, 72, 30.0, 0.2)))]),
        (91, "A touch spout's valve closes.", False,
         [("object_valve_close.wav", W.mix(S.chirp(600, 280, 0.12, 0.35), S.burst(0.08, 73, 30.0, 0.2)))]),
        (110, "A moving part's motor: a low mechanical whirr.", True,
         [("object_motor_loop.wav", W.looped(W.mix(W.hum(95, 0.5, 0.18, (1.0, 0.6, 0.3, 0.15), 0.02, 6.0),
                                                    W.filtered_noise(0.5, 74, 0.2, 0.12)), swells=4))]),
        (284, "A bobber drinking: a soft bubbling hum while it fills.", True,
         [("object_bobber_fill_loop.wav", W.looped(W.mix(W.hum(330, 0.5, 0.1, (1.0, 0.3)),
                                                          W.filtered_noise(0.5, 75, 0.5, 0.15)), swells=6))]),
        (290, "The hidden trigger: a bright rising chime.", False,
         [("object_hidden_chime.wav", S.melody([784, 988, 1175, 1568], 0.09, 0.3))]),
        (60, "A bomb lit: the fuse flares and hisses.", False,
         [("object_bomb_fuse.wav", W.mix(W.decayed(W.filtered_noise(0.5, 77, 0.9, 0.4), 4.0),
                                         S.chirp(900, 1400, 0.15, 0.15)))]),
        (61, "A bomb bursts: a deep boom and falling grit.", False,
         [("object_bomb_blast.wav", W.mix(W.pop(0.6, 78, 0.8, 55.0),
                                          W.decayed(W.filtered_noise(0.6, 79, 0.3, 0.45), 5.0)))]),
        (302, "Grime washed off a wall: a wet swish.", False,
         [("object_wash.wav", W.mix(W.decayed(W.filtered_noise(0.35, 76, 0.6, 0.5), 9.0),
                                    W.bubble(420, 900, 0.2, 0.15)))]),
    ]
    for group, notes in JINGLES.items():
        groups.append((group, f"Level won with {group - 129} bobber(s) saved.", False,
                       [(f"object_win_{group - 129}.wav", S.melody(notes, 0.11, 0.32))]))
    return groups


def main():
    W.write_sound_part(PART, sound_list())


if __name__ == "__main__":
    main()
