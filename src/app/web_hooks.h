#pragma once
// app/web_hooks: what a browser page (and its tests) may ask the running game.
//
// The page can only see a canvas, so the web build exports one read-only call,
// vantu_state(), which returns a JSON text of what is on screen: the mode and dialog, the
// progress (coins, unlocked level, levels won), the lobby's view, room code and invite link,
// the centres of the buttons a player would tap (window units, which are the page's CSS
// pixels), and the last race result. Browser tests tap those points with a real pointer; the
// game is never driven through this call. attach_web_hooks() is called once, with the app that
// lives for the rest of the page; it does nothing on the desktop.

class VantuApp;

void attach_web_hooks(VantuApp& app);
