-- Live meetings: the room of a meeting is the server's, a participant row stays with its meeting
-- and its person, the host's row is the host's, and the chat belongs to those still in the room.
--
-- A meeting's room is named after its own id ("kelmar-<id>"): the room functions derive it, only
-- the function that opens the room records it, and clients never write it. A participant row
-- never moves to another meeting, association or user; the host's mute is checked on every
-- write of one's own row, and the role and media columns on every join and every change of
-- them. Co-hosts moderate everyone but the host. Chat is written by a participant whose row is
-- neither removed nor rejected, in a meeting that has not ended, and read by the meeting's viewers
-- who were not removed or rejected.

-- Rooms recorded before: each meeting's room is the one named after it.
update public.live_meetings set provider_room_id = 'kelmar-' || id::text
where provider_room_id <> '' and provider_room_id <> 'kelmar-' || id::text;
update public.live_meeting_provider_sessions
set provider_room_id = 'kelmar-' || live_meeting_id::text
where provider_room_id is distinct from 'kelmar-' || live_meeting_id::text;

-- A new meeting starts scheduled and unlocked, without a room; its stamps are the server's.
-- Afterwards its moderators move only the room's state: a start from scheduled or waiting, the
-- lock, and (the host alone) the end; start and end times are the server's, and so is the room.
create or replace function kelmar.live_meetings_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_d kelmar.live_meeting_access;
  v_changed text[];
begin
  if not kelmar.is_client_request() then
    return new;
  end if;
  if tg_op = 'INSERT' then
    new.status := 'scheduled';
    new.locked := false;
    new.provider_room_id := '';
    new.actual_started_at := null;
    new.actual_ended_at := null;
    new.required_plan := null;
    new.created_at := now();
    new.updated_at := now();
    return new;
  end if;
  v_d := kelmar.live_meeting_decision(old.id);
  v_changed := kelmar.changed_columns(to_jsonb(old), to_jsonb(new));
  if 'provider_room_id' = any (v_changed) then
    raise exception 'the room of a live meeting is the server''s' using errcode = '42501';
  end if;
  if not coalesce(v_d.moderates, false)
     or not v_changed <@ array['status', 'actual_started_at', 'actual_ended_at', 'locked',
                               'updated_at'] then
    raise exception 'only the room of a live meeting can change here' using errcode = '42501';
  end if;
  if 'status' = any (v_changed) then
    if new.status = 'live' and old.status in ('scheduled', 'waiting') then
      new.actual_started_at := now();
    elsif new.status = 'ended' and v_d.hosts and old.status in ('scheduled', 'waiting', 'live') then
      new.actual_ended_at := now();
    else
      raise exception 'this live meeting cannot move from % to %', old.status, new.status
        using errcode = '42501';
    end if;
  elsif 'actual_started_at' = any (v_changed) or 'actual_ended_at' = any (v_changed) then
    new.actual_started_at := old.actual_started_at;
    new.actual_ended_at := old.actual_ended_at;
  end if;
  new.updated_at := now();
  return new;
end
$$;

-- A participant row stays with its meeting, association and user, whoever writes it. One's own
-- row takes only the role, media right and mode the decision gives (checked on every join and
-- every change of them), enters only a waiting or live meeting that is not locked against the
-- caller, and, where the waiting room holds viewers, only over a row a moderator admitted; the
-- host's mute is lifted only by a moderator, whatever else the write holds. Moderators admit,
-- mute and remove others but the host, whose row is the host's alone; the host closes everyone's
-- row at the end. The first join is stamped once.
create or replace function kelmar.live_meeting_participants_guard() returns trigger
language plpgsql set search_path = '' as $$
declare
  v_d kelmar.live_meeting_access;
  v_m public.live_meetings;
  v_changed text[] := '{}';
  v_old_status text := case when tg_op = 'UPDATE' then old.status end;
  v_mode text;
begin
  if tg_op = 'UPDATE' then
    if new.live_meeting_id <> old.live_meeting_id or new.association_id <> old.association_id
       or new.user_id <> old.user_id then
      raise exception 'a participant row stays with its live meeting and its person'
        using errcode = '42501';
    end if;
    new.first_joined_at := old.first_joined_at;
  else
    new.first_joined_at := null;
  end if;
  if kelmar.is_client_request() then
    -- an upsert over an existing row is judged by its update, which follows
    if tg_op = 'INSERT'
       and kelmar.live_participant_status(new.live_meeting_id, new.user_id) is not null then
      return new;
    end if;
    v_d := kelmar.live_meeting_decision(new.live_meeting_id);
    v_m := kelmar.live_meeting_row(new.live_meeting_id);
    if tg_op = 'UPDATE' then
      v_changed := kelmar.changed_columns(to_jsonb(old), to_jsonb(new));
    end if;
    if new.user_id = auth.uid() then
      if v_old_status in ('removed', 'rejected') then
        raise exception 'You no longer have access to this live meeting.' using errcode = '42501';
      end if;
      if 'muted_by_host' = any (v_changed) and not coalesce(v_d.moderates, false) then
        raise exception 'only a moderator mutes a participant' using errcode = '42501';
      end if;
      if tg_op = 'INSERT' or new.status = 'joined' and v_old_status is distinct from 'joined'
         or v_changed && array['role', 'can_use_media', 'participation_mode', 'joined_at'] then
        v_mode := case when v_d.can_use_media then 'interactive' else 'watch_only' end;
        if new.role is distinct from v_d.role or new.can_use_media is distinct from v_d.can_use_media
           or new.participation_mode <> v_mode then
          raise exception 'the role and media rights of a participant are the server''s'
            using errcode = '42501';
        end if;
      end if;
      if tg_op = 'INSERT' and new.status <> 'joined'
         or tg_op = 'UPDATE' and new.status <> old.status
            and new.status not in ('joined', 'left') then
        raise exception 'a participant can only join or leave' using errcode = '42501';
      end if;
      if new.status = 'left' and tg_op = 'UPDATE' and old.status <> 'left'
         and old.status not in ('admitted', 'joined') then
        raise exception 'a participant can only leave a room they are in' using errcode = '42501';
      end if;
      if new.status = 'joined' and (tg_op = 'INSERT' or old.status <> 'joined'
                                    or 'joined_at' = any (v_changed)) then
        if v_m.status not in ('waiting', 'live') then
          raise exception 'This live meeting is not open.' using errcode = '42501';
        end if;
        if v_m.locked and not v_d.moderates then
          raise exception 'The host has locked this live meeting.' using errcode = '42501';
        end if;
        if v_d.requires_approval and v_d.role = 'viewer' and v_m.waiting_room_enabled
           and (tg_op = 'INSERT' or old.status not in ('admitted', 'joined')) then
          raise exception 'The host needs to admit you first.' using errcode = '42501';
        end if;
        new.joined_at := now();
        new.left_at := null;
      end if;
    elsif coalesce(v_d.moderates, false) then
      if new.user_id = v_m.host_id then
        raise exception 'Co-hosts cannot mute or remove the host.' using errcode = '42501';
      end if;
      if not kelmar.user_in_association(new.user_id, new.association_id) then
        raise exception 'not a member of this association' using errcode = '42501';
      end if;
      if tg_op = 'INSERT' or new.status = 'admitted' and old.status <> 'admitted' then
        if new.status <> 'admitted' or new.role <> 'viewer'
           or v_old_status in ('removed', 'rejected') then
          raise exception 'a moderator only admits a viewer' using errcode = '42501';
        end if;
        new.can_use_media := false;
        new.participation_mode := 'watch_only';
      elsif not v_changed <@ array['muted_by_host', 'mic_enabled', 'status', 'removed_reason',
                                   'left_at', 'connection_state', 'updated_at'] then
        raise exception 'a moderator changes only the room state of others'
          using errcode = '42501';
      elsif new.status <> old.status
            and not (new.status = 'removed'
                     or new.status = 'left' and v_d.hosts and old.status in ('admitted', 'joined')) then
        raise exception 'a moderator cannot move this participant to %', new.status
          using errcode = '42501';
      end if;
    else
      raise exception 'only moderators change other participants' using errcode = '42501';
    end if;
    new.updated_at := now();
  end if;
  if new.status = 'joined' and new.first_joined_at is null then
    new.first_joined_at := coalesce(new.joined_at, now());
  end if;
  return new;
end
$$;

-- A provider session records the room the server named after the meeting.
create or replace function kelmar.live_meeting_provider_session_guard() returns trigger
language plpgsql set search_path = '' as $$
begin
  if kelmar.is_client_request() then
    new.provider_room_id := 'kelmar-' || new.live_meeting_id::text;
    new.created_by := auth.uid();
    new.created_at := now();
    new.updated_at := now();
  end if;
  return new;
end
$$;

revoke execute on function kelmar.live_meetings_guard(), kelmar.live_meeting_participants_guard(),
  kelmar.live_meeting_provider_session_guard() from public;

-- The chat ------------------------------------------------------------------------------------------

-- Live meetings whose room shut the caller out (their row removed or rejected).
create or replace function kelmar.live_meetings_shut_out() returns setof uuid
language sql stable security definer set search_path = '' as $$
  select p.live_meeting_id from public.live_meeting_participants p
  where p.user_id = auth.uid() and p.status in ('removed', 'rejected')
$$;

-- Live meetings where the caller may write to the chat: one they can view with chat on, that has
-- not ended, where they have a participant row that was neither removed nor rejected.
create or replace function kelmar.live_meetings_chat_writable() returns setof uuid
language sql stable security definer set search_path = '' as $$
  select d.live_meeting_id
  from kelmar.live_meeting_decisions() d
  join public.live_meetings m on m.id = d.live_meeting_id
  join public.live_meeting_participants p on p.live_meeting_id = m.id and p.user_id = auth.uid()
  where d.can_view and d.chat_enabled and m.status not in ('ended', 'cancelled')
    and p.status not in ('removed', 'rejected')
$$;

revoke execute on function kelmar.live_meetings_shut_out(), kelmar.live_meetings_chat_writable()
  from public;
grant execute on function kelmar.live_meetings_shut_out(), kelmar.live_meetings_chat_writable()
  to authenticated, service_role;

drop policy live_meeting_chat_messages_select on public.live_meeting_chat_messages;
create policy live_meeting_chat_messages_select on public.live_meeting_chat_messages
  for select to authenticated
  using ((select kelmar.is_staff())
         or live_meeting_id in (select kelmar.live_meetings_viewable()
                                except select kelmar.live_meetings_shut_out()));
drop policy live_meeting_chat_messages_insert_own on public.live_meeting_chat_messages;
create policy live_meeting_chat_messages_insert_own on public.live_meeting_chat_messages
  for insert to authenticated
  with check (user_id = auth.uid()
              and live_meeting_id in (select kelmar.live_meetings_chat_writable()));

-- The room functions' facts ---------------------------------------------------------------------

-- The room functions' facts about the caller and one live meeting, read under the caller's own
-- claims: the decision, the meeting's state and host, and the caller's participant row. The
-- meeting's room is not among them: the functions name it after the meeting.
create or replace function kelmar.live_room_facts(p_meeting uuid) returns jsonb
language sql stable security definer set search_path = '' as $$
  select jsonb_build_object(
           'found', m.id is not null and d.live_meeting_id is not null,
           'status', m.status,
           'locked', m.locked,
           'host_id', m.host_id,
           'waiting_room_enabled', m.waiting_room_enabled,
           'can_join', coalesce(d.can_join, false),
           'can_use_media', coalesce(d.can_use_media, false),
           'requires_approval', coalesce(d.requires_approval, false),
           'role', d.role,
           'moderates', coalesce(d.moderates, false),
           'hosts', coalesce(d.hosts, false),
           'active', kelmar.is_member_of(m.association_id),
           'own_status', (select p.status from public.live_meeting_participants p
                          where p.live_meeting_id = m.id and p.user_id = auth.uid()),
           'name', (select nullif(btrim(concat_ws(' ', btrim(u.first_name), btrim(u.last_name))), '')
                    from public.users u where u.id = auth.uid()))
  from (select 1) one
  left join public.live_meetings m on m.id = p_meeting
  left join lateral (select * from kelmar.live_meeting_decision(p_meeting)) d on true
$$;

revoke execute on function kelmar.live_room_facts(uuid) from public;
grant execute on function kelmar.live_room_facts(uuid) to authenticated, service_role;
