-- Messages written into one conversation at the same moment queue instead of deadlocking. Each
-- insert into messages holds a key-share lock on its conversation (the foreign key's check) by
-- the time its statement trigger recounts the conversation; asking for the conversation `for
-- update` there waits for every other writer's key-share lock, and two writers that each hold
-- one wait for each other. The recount locks the row `for no key update`, which a key-share lock
-- does not hold up and which the recount's own update takes anyway: writers take turns, and each
-- reads the messages committed before its turn.
create or replace function kelmar.conversation_recount(p_conversation uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_conv public.conversations%rowtype;
  v_last public.messages%rowtype;
begin
  -- Lock first, then read: a concurrent writer's messages are committed and seen.
  select * into v_conv from public.conversations where id = p_conversation for no key update;
  if not found then
    return;
  end if;
  select * into v_last from public.messages m
  where m.conversation_id = p_conversation
  order by m.created_at desc, m.id desc limit 1;
  update public.conversations c set
    last_message = v_last.message,
    last_message_sender_id = v_last.sender_id,
    last_message_time = v_last.created_at,
    updated_at = coalesce(v_last.created_at, c.updated_at),
    unread_count_user_one = (select count(*) from public.messages m
                             where m.conversation_id = p_conversation
                               and m.receiver_id = v_conv.user_one_id and not m.is_read),
    unread_count_user_two = (select count(*) from public.messages m
                             where m.conversation_id = p_conversation
                               and m.receiver_id = v_conv.user_two_id and not m.is_read)
  where c.id = p_conversation;
end
$$;
revoke execute on function kelmar.conversation_recount(uuid) from public;
