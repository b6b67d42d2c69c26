-- Chat: one-to-one messages with attachments, the conversation upkeep that keeps each
-- conversation's last message and unread counters true, the members' blocks that close a pair,
-- the private attachments bucket and the private realtime topic of a conversation.
--
-- Only the two participants of a conversation ever see its messages, attachments or typing.
-- A message is written only by its sender, to the other participant, while both are active in
-- the conversation's association and neither blocks the other.

-- Blocks -----------------------------------------------------------------------------------------

create table public.community_member_blocks (
  id uuid primary key default gen_random_uuid(),
  blocker_user_id uuid not null,
  blocked_user_id uuid not null,
  association_id uuid not null,
  created_at timestamptz not null default now(),
  constraint community_member_blocks_blocker_user_id_fkey foreign key (blocker_user_id)
    references public.users (id) on delete cascade,
  constraint community_member_blocks_blocked_user_id_fkey foreign key (blocked_user_id)
    references public.users (id) on delete cascade,
  constraint community_member_blocks_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint community_member_blocks_pair_key unique (blocker_user_id, blocked_user_id),
  constraint community_member_blocks_not_self check (blocker_user_id <> blocked_user_id)
);
create index community_member_blocks_blocked_idx
  on public.community_member_blocks (blocked_user_id);

-- Each user sees only the blocks they made; writes go through community_set_member_block.
create policy community_member_blocks_select_own on public.community_member_blocks for select
  to authenticated using (blocker_user_id = (select auth.uid()));
revoke all on public.community_member_blocks from anon;
revoke insert, update, delete on public.community_member_blocks from authenticated;

-- Whether either of the two users blocks the other.
create or replace function kelmar.chat_pair_blocked(a uuid, b uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.community_member_blocks k
                 where (k.blocker_user_id = a and k.blocked_user_id = b)
                    or (k.blocker_user_id = b and k.blocked_user_id = a))
$$;

-- Whether `u` is an active user of association `a`.
create or replace function kelmar.user_active_in(u uuid, a uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select a is not null
         and exists (select 1 from public.users x
                     where x.id = u and x.association_id = a and x.is_active is not false)
$$;

-- Whether the caller may write direct messages to `p_target`: both active in the caller's
-- association, not the same user, and no block either way.
create or replace function kelmar.chat_allowed_with(p_target uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select auth.uid() is not null and p_target is not null and p_target <> auth.uid()
         and kelmar.user_active_in(auth.uid(), kelmar.my_association_id())
         and kelmar.user_active_in(p_target, kelmar.my_association_id())
         and not kelmar.chat_pair_blocked(auth.uid(), p_target)
$$;

revoke execute on function kelmar.chat_pair_blocked(uuid, uuid), kelmar.user_active_in(uuid, uuid),
  kelmar.chat_allowed_with(uuid) from public;
grant execute on function kelmar.chat_pair_blocked(uuid, uuid), kelmar.user_active_in(uuid, uuid),
  kelmar.chat_allowed_with(uuid) to authenticated, service_role;

create or replace function public.community_chat_allowed(p_target_user_id uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select kelmar.chat_allowed_with(p_target_user_id)
$$;

-- Blocks (true) or unblocks (false) a member of the caller's own association.
create or replace function public.community_set_member_block(p_target_user_id uuid,
                                                             p_blocked boolean)
returns boolean
language plpgsql security definer set search_path = '' as $$
declare
  v_me uuid := auth.uid();
  v_association uuid := kelmar.my_association_id();
begin
  if v_me is null or not kelmar.user_active_in(v_me, v_association)
     or not kelmar.caller_can_write() then
    raise exception 'not allowed' using errcode = '42501';
  end if;
  if p_target_user_id is null or p_blocked is null then
    raise exception 'p_target_user_id and p_blocked are required' using errcode = '22023';
  end if;
  if p_target_user_id = v_me
     or not kelmar.user_in_association(p_target_user_id, v_association) then
    raise exception 'not a member of your association' using errcode = '42501';
  end if;
  if p_blocked then
    insert into public.community_member_blocks (blocker_user_id, blocked_user_id, association_id)
    values (v_me, p_target_user_id, v_association)
    on conflict (blocker_user_id, blocked_user_id) do nothing;
  else
    delete from public.community_member_blocks
    where blocker_user_id = v_me and blocked_user_id = p_target_user_id;
  end if;
  return p_blocked;
end
$$;

revoke execute on function public.community_chat_allowed(uuid),
  public.community_set_member_block(uuid, boolean) from public, anon;
grant execute on function public.community_chat_allowed(uuid),
  public.community_set_member_block(uuid, boolean) to authenticated, service_role;

-- Messages ---------------------------------------------------------------------------------------

alter table public.messages
  add column type text not null default 'text',
  add column media_url text,
  add column file_name text,
  add column file_size bigint,
  add column mime_type text,
  add column duration integer,
  add constraint messages_type_check check (type in ('text', 'image', 'file', 'voice')),
  add constraint messages_sizes check (
    length(message) between 1 and 8000
    and coalesce(length(media_url), 0) <= 512
    and coalesce(length(file_name), 0) <= 255
    and coalesce(length(mime_type), 0) <= 100
    and coalesce(file_size, 0) >= 0
    and coalesce(duration, 0) between 0 and 86400);

-- The sender writes to the other participant of a conversation of their association, while
-- both are active there and neither blocks the other; an attachment names an object of the
-- sender's own folder of that conversation.
create policy messages_insert_sender on public.messages for insert
  to authenticated
  with check (
    sender_id = (select auth.uid())
    and is_read = false
    and exists (
      select 1 from public.conversations c
      where c.id = conversation_id
        and ((c.user_one_id = sender_id and c.user_two_id = receiver_id)
             or (c.user_two_id = sender_id and c.user_one_id = receiver_id))
        and kelmar.user_active_in(sender_id, c.association_id)
        and kelmar.user_active_in(receiver_id, c.association_id))
    and not kelmar.chat_pair_blocked(sender_id, receiver_id)
    and (media_url is null
         or starts_with(media_url, sender_id::text || '/' || conversation_id::text || '/')));
-- Either participant clears the conversation.
create policy messages_delete_party on public.messages for delete
  to authenticated
  using ((select auth.uid()) in (sender_id, receiver_id));

grant insert (conversation_id, sender_id, receiver_id, message, type, media_url, file_name,
              file_size, mime_type, duration, created_at) on public.messages to authenticated;
grant delete on public.messages to authenticated;

-- Conversation upkeep: after any change of its messages a conversation holds its newest
-- message (text, sender, time), `updated_at` at that time, and each participant's counter equal
-- to the messages addressed to them that are not read. Recomputed rather than counted up and
-- down, so a read mark, a deletion and concurrent inserts all leave it true.
create or replace function kelmar.conversation_recount(p_conversation uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  v_conv public.conversations%rowtype;
  v_last public.messages%rowtype;
begin
  -- Lock first, then read: a concurrent writer's messages are committed and seen.
  select * into v_conv from public.conversations where id = p_conversation for update;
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

-- One function for the three statement triggers; each names its transition table.
create or replace function kelmar.messages_upkeep() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  v_id uuid;
begin
  if tg_op = 'DELETE' then
    for v_id in select distinct conversation_id from old_rows order by 1 loop
      perform kelmar.conversation_recount(v_id);
    end loop;
  else
    for v_id in select distinct conversation_id from new_rows order by 1 loop
      perform kelmar.conversation_recount(v_id);
    end loop;
  end if;
  return null;
end
$$;

revoke execute on function kelmar.conversation_recount(uuid), kelmar.messages_upkeep()
  from public;

create trigger messages_50_upkeep_inserted after insert on public.messages
  referencing new table as new_rows
  for each statement execute function kelmar.messages_upkeep();
create trigger messages_50_upkeep_updated after update on public.messages
  referencing new table as new_rows
  for each statement execute function kelmar.messages_upkeep();
create trigger messages_50_upkeep_deleted after delete on public.messages
  referencing old table as old_rows
  for each statement execute function kelmar.messages_upkeep();

-- Conversations ----------------------------------------------------------------------------------

-- The caller's conversation with `p_user_two_id`, created when the pair has none. The caller is
-- always the first participant and the association always the caller's own.
create or replace function public.get_or_create_conversation(p_user_one_id uuid,
                                                             p_user_two_id uuid,
                                                             p_association_id uuid)
returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  v_me uuid := auth.uid();
  v_association uuid := kelmar.my_association_id();
  v_id uuid;
begin
  if v_me is null or p_user_one_id is distinct from v_me then
    raise exception 'a conversation is opened only as yourself' using errcode = '42501';
  end if;
  if p_association_id is not null and p_association_id is distinct from v_association then
    raise exception 'not your association' using errcode = '42501';
  end if;
  if not kelmar.caller_can_write() or not kelmar.chat_allowed_with(p_user_two_id) then
    raise exception 'messaging this member is not allowed' using errcode = '42501';
  end if;
  select c.id into v_id from public.conversations c
  where least(c.user_one_id, c.user_two_id) = least(v_me, p_user_two_id)
    and greatest(c.user_one_id, c.user_two_id) = greatest(v_me, p_user_two_id);
  if v_id is not null then
    return v_id;
  end if;
  insert into public.conversations (user_one_id, user_two_id, association_id)
  values (v_me, p_user_two_id, v_association)
  on conflict do nothing
  returning id into v_id;
  if v_id is null then
    -- A concurrent call created the pair first; its row is committed by now.
    select c.id into v_id from public.conversations c
    where least(c.user_one_id, c.user_two_id) = least(v_me, p_user_two_id)
      and greatest(c.user_one_id, c.user_two_id) = greatest(v_me, p_user_two_id);
  end if;
  return v_id;
end
$$;
revoke execute on function public.get_or_create_conversation(uuid, uuid, uuid) from public, anon;
grant execute on function public.get_or_create_conversation(uuid, uuid, uuid)
  to authenticated, service_role;

-- Whether the caller takes part in conversation `p_id` (text, as it stands in a path or topic).
create or replace function kelmar.is_conversation_party(p_id text) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.conversations c
                 where p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
                   and c.id = (case when p_id ~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
                                    then p_id::uuid end)
                   and auth.uid() in (c.user_one_id, c.user_two_id))
$$;
revoke execute on function kelmar.is_conversation_party(text) from public;
grant execute on function kelmar.is_conversation_party(text) to authenticated, service_role;

-- Reports ----------------------------------------------------------------------------------------

-- A notice to each active administrator of the caller's association that the caller reported
-- `p_reported_user_id` in conversation `p_conversation_id`. Fails when nobody can receive it.
create or replace function public.chat_report_user(p_reported_user_id uuid,
                                                   p_conversation_id uuid)
returns integer
language plpgsql security definer set search_path = '' as $$
declare
  v_me uuid := auth.uid();
  v_association uuid := kelmar.my_association_id();
  v_reporter text;
  v_reported text;
  v_count integer;
begin
  if v_me is null or not kelmar.user_active_in(v_me, v_association)
     or not kelmar.caller_can_write() then
    raise exception 'not allowed' using errcode = '42501';
  end if;
  if p_reported_user_id is null or p_reported_user_id = v_me
     or not kelmar.user_in_association(p_reported_user_id, v_association) then
    raise exception 'not a member of your association' using errcode = '42501';
  end if;
  if p_conversation_id is not null and not exists (
       select 1 from public.conversations c
       where c.id = p_conversation_id
         and v_me in (c.user_one_id, c.user_two_id)
         and p_reported_user_id in (c.user_one_id, c.user_two_id)) then
    raise exception 'not your conversation with this member' using errcode = '42501';
  end if;
  select nullif(btrim(coalesce(u.first_name, '') || ' ' || coalesce(u.last_name, '')), '')
    into v_reporter from public.users u where u.id = v_me;
  select nullif(btrim(coalesce(u.first_name, '') || ' ' || coalesce(u.last_name, '')), '')
    into v_reported from public.users u where u.id = p_reported_user_id;
  insert into public.notifications (user_id, association_id, type, title, message, data)
  select a.id, v_association, 'user_reported', 'User reported',
         coalesce(v_reporter, 'A member') || ' reported ' || coalesce(v_reported, 'a member')
           || ' in chat.',
         jsonb_build_object('reported_user_id', p_reported_user_id,
                            'conversation_id', p_conversation_id)
  from public.users a
  where a.association_id = v_association and a.is_active is not false
    and kelmar.norm_role(a.role_slug) = 'assoc_admin' and a.id <> v_me;
  get diagnostics v_count = row_count;
  if v_count = 0 then
    raise exception 'no administrator can receive reports.' using errcode = 'P0001';
  end if;
  return v_count;
end
$$;
revoke execute on function public.chat_report_user(uuid, uuid) from public, anon;
grant execute on function public.chat_report_user(uuid, uuid) to authenticated, service_role;

-- Attachments ------------------------------------------------------------------------------------

-- Private: objects are read through signed addresses that only the two participants can make.
update storage.buckets
set public = false,
    file_size_limit = 26214400,
    allowed_mime_types = array['image/jpeg', 'image/png', 'image/gif', 'image/webp',
                               'audio/mp4', 'application/octet-stream']
where id = 'chat-media';

-- Writes under "<own id>/<conversation id>/<name>" of one's own conversation.
create policy chat_media_insert on storage.objects for insert to authenticated
  with check (bucket_id = 'chat-media'
              and array_length(storage.foldername(name), 1) = 2
              and (storage.foldername(name))[1] = (select auth.uid())::text
              and kelmar.is_conversation_party((storage.foldername(name))[2])
              and kelmar.caller_can_write());
create policy chat_media_select on storage.objects for select to authenticated
  using (bucket_id = 'chat-media'
         and array_length(storage.foldername(name), 1) = 2
         and kelmar.is_conversation_party((storage.foldername(name))[2]));

-- Realtime ---------------------------------------------------------------------------------------

-- "chat_<conversation id>" carries the conversation's typing; only its two participants join,
-- hear and speak on it.
create or replace function kelmar.realtime_chat_topic_party(p_topic text) returns boolean
language sql stable set search_path = '' as $$
  select p_topic ~ '^chat_[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
         and kelmar.is_conversation_party(substr(p_topic, 6))
$$;
revoke execute on function kelmar.realtime_chat_topic_party(text) from public;
grant execute on function kelmar.realtime_chat_topic_party(text) to authenticated, service_role;

drop policy if exists chat_topics_select on realtime.messages;
create policy chat_topics_select on realtime.messages for select to authenticated
  using (kelmar.realtime_chat_topic_party(realtime.topic()));
drop policy if exists chat_topics_insert on realtime.messages;
create policy chat_topics_insert on realtime.messages for insert to authenticated
  with check (topic = realtime.topic() and kelmar.realtime_chat_topic_party(realtime.topic()));
