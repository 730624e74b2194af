-- The menu: which item the mark is on, moved by the arrow keys; Return
-- keeps the chosen item, tells the script, and remembers every choice made
-- so far in g.history.
menu = { current = 0, count = 3 }

local DOWN, UP, RETURN = 40, 38, 13

local function place(host)
  host:tag({'lyprop', id = 'mark', top = 2 + 7 * menu.current})
  host:tag('flip')
end

function menu.frame(host)
  if host:isDecide(DOWN) then
    menu.current = (menu.current + 1) % menu.count
    place(host)
  elseif host:isDecide(UP) then
    menu.current = (menu.current - 1) % menu.count
    place(host)
  elseif host:isDecide(RETURN) then
    for i = 0, menu.count - 1 do
      if i ~= menu.current then host:tag({'lydel', id = 'item' .. i}) end
    end
    host:tag({'lydel', id = 'mark'})
    host:tag('flip')
    host:tag({'var', name = 'f.choice', data = menu.current})
    host:tag({'var', name = 'g.history', data = host:var('g.history') .. menu.current})
    host:setEventHandler({onEnterFrame = ''})
    host:tag({'jump', label = 'chosen'})
  end
end
